/*
 * Stands in for the ad-server backend in tests: it records each start, banner load, interstitial
 * load and interstitial presentation under one mutex, and lets a test replay the ad server's
 * callbacks later. Every recording method appends under `mutex_`, notifies `changed_` and then
 * wakes the main thread, so a test can either block on the condition variable or run its main loop
 * until the record shows up. Tests read the records back as copies, and call methods on a
 * `BannerLoad` or `Presentation` to send events to the view or ad it holds.
 */
#include "tests/support/ScriptedAdServerBackend.h"

#include "platform/Services.h"
#include "platform/runtime/MainThread.h"

namespace vorlane::testing {

using platform::BannerViewEvents;
using platform::FullScreenAdEvents;

// The banner view is locked at each replay, so the record itself does not keep the view alive.
void ScriptedAdServerBackend::BannerLoad::receiveAd() const {
  BannerViewEvents::adReceived(bannerView.lock());
}
void ScriptedAdServerBackend::BannerLoad::failToReceiveAd(platform::Error error) const {
  BannerViewEvents::failedToReceiveAd(bannerView.lock(), std::move(error));
}
void ScriptedAdServerBackend::BannerLoad::recordImpression() const {
  BannerViewEvents::impressionRecorded(bannerView.lock());
}
void ScriptedAdServerBackend::BannerLoad::recordClick() const {
  BannerViewEvents::clickRecorded(bannerView.lock());
}
void ScriptedAdServerBackend::BannerLoad::presentScreen() const {
  BannerViewEvents::willPresentScreen(bannerView.lock());
}
void ScriptedAdServerBackend::BannerLoad::dismissScreen() const {
  // Locked once so that both dismiss events reach the same view, will-dismiss before did-dismiss.
  auto view = bannerView.lock();
  BannerViewEvents::willDismissScreen(view);
  BannerViewEvents::didDismissScreen(view);
}
void ScriptedAdServerBackend::BannerLoad::changeAdSize(platform::AdSize adSize) const {
  BannerViewEvents::adSizeWillChange(bannerView.lock(), adSize);
}

void ScriptedAdServerBackend::Presentation::willPresent() const { FullScreenAdEvents::willPresent(ad); }
void ScriptedAdServerBackend::Presentation::recordImpression() const {
  FullScreenAdEvents::impressionRecorded(ad);
}
void ScriptedAdServerBackend::Presentation::recordClick() const { FullScreenAdEvents::clickRecorded(ad); }
void ScriptedAdServerBackend::Presentation::failToPresent(platform::Error error) const {
  FullScreenAdEvents::failedToPresent(ad, std::move(error));
}

// The call is counted before the base class runs, so a test waiting for the start sees it even
// while the real start is still under way.
platform::InitializationStatus ScriptedAdServerBackend::start() {
  {
    std::lock_guard lock(mutex_);
    ++starts_;
    changed_.notify_all();
  }
  wakeMainThread();
  return AdServerBackend::start();
}

void ScriptedAdServerBackend::loadBanner(const std::shared_ptr<platform::BannerView>& bannerView,
                                         const std::shared_ptr<platform::AdRequest>& request) {
  // The ad unit ID and targeting are read when the load comes in, so later changes to the view or
  // request do not change what the test compares.
  BannerLoad load{bannerView, bannerView->adUnitID(), request->customTargeting(), request};
  {
    std::lock_guard lock(mutex_);
    bannerLoads_.push_back(std::move(load));
    changed_.notify_all();
  }
  wakeMainThread();
}

void ScriptedAdServerBackend::loadInterstitial(const platform::InterstitialLoad& load) {
  // The calling thread is kept so that tests can check which thread issued the load.
  InterstitialLoad record{load.adUnitPath(), load.request()->customTargeting(), load.request(), load,
                          std::this_thread::get_id()};
  {
    std::lock_guard lock(mutex_);
    interstitialLoads_.push_back(std::move(record));
    changed_.notify_all();
  }
  wakeMainThread();
}

void ScriptedAdServerBackend::presentInterstitial(
    const std::shared_ptr<platform::AdManagerInterstitialAd>& ad,
    const std::shared_ptr<platform::ViewController>& rootViewController) {
  {
    std::lock_guard lock(mutex_);
    presentations_.push_back({ad, rootViewController});
    changed_.notify_all();
  }
  wakeMainThread();
}

// Posting an empty task lets a test that runs its main loop until a record appears look again. On
// the main thread itself no post is needed, because that loop is already running.
void ScriptedAdServerBackend::wakeMainThread() {
  auto mainThread = platform::Services::mainThread();
  if (!mainThread->isCurrent()) mainThread->post([] {});
}

std::size_t ScriptedAdServerBackend::startCount() const {
  std::lock_guard lock(mutex_);
  return starts_;
}

// Returns a copy taken under the lock, so the caller may read it while workers keep appending.
std::vector<ScriptedAdServerBackend::BannerLoad> ScriptedAdServerBackend::bannerLoads() const {
  std::lock_guard lock(mutex_);
  return bannerLoads_;
}

std::size_t ScriptedAdServerBackend::bannerLoadCount() const {
  std::lock_guard lock(mutex_);
  return bannerLoads_.size();
}

std::vector<ScriptedAdServerBackend::InterstitialLoad> ScriptedAdServerBackend::interstitialLoads() const {
  std::lock_guard lock(mutex_);
  return interstitialLoads_;
}

std::size_t ScriptedAdServerBackend::interstitialLoadCount() const {
  std::lock_guard lock(mutex_);
  return interstitialLoads_.size();
}

std::vector<ScriptedAdServerBackend::Presentation> ScriptedAdServerBackend::presentations() const {
  std::lock_guard lock(mutex_);
  return presentations_;
}

bool ScriptedAdServerBackend::waitForInterstitialLoads(std::size_t count,
                                                       std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Every recording method notifies under the lock, so a load recorded before this wait begins is
  // not missed.
  return changed_.wait_for(lock, timeout, [&] { return interstitialLoads_.size() >= count; });
}

}  // namespace vorlane::testing
