/*
 * Implements loading, presenting and dismissing an interstitial. load() wraps the ad unit path,
 * request and completion in a shared InterstitialLoad::State and hands it to the installed
 * backend. The backend answers once through fill() or fail(), which post the completion to the
 * main thread. A filled ad moves Ready to Presenting to Finished under its own mutex, and each
 * delegate callback is posted as its own main-thread task. The last presented ad is registered
 * weakly so presentedAd() can find it.
 */
#include "platform/adserver/AdManagerInterstitialAd.h"

#include "platform/Services.h"
#include "platform/adserver/AdServerBackend.h"
#include "platform/adserver/AdServerError.h"
#include "platform/runtime/MainThread.h"
#include "platform/runtime/WeakRegistration.h"

namespace vorlane::platform {

// Shared by every copy of an InterstitialLoad. `answered` flips to true once, on the first fill()
// or fail().
struct InterstitialLoad::State {
  std::string adUnitPath;
  std::shared_ptr<AdManagerRequest> request;
  std::atomic<bool> answered{false};
  // Touched only by the one caller that wins `answered`.
  AdManagerInterstitialAd::LoadCompletion completion;
};

void AdManagerInterstitialAd::load(std::string adUnitPath,
                                   std::shared_ptr<AdManagerRequest> request,
                                   LoadCompletion completion) {
  auto state = std::make_shared<InterstitialLoad::State>();
  state->adUnitPath = std::move(adUnitPath);
  // A null request is replaced here, so the backend always sees a non-null request.
  state->request = request ? std::move(request) : AdManagerRequest::create();
  state->completion = std::move(completion);
  Services::adServerBackend()->loadInterstitial(InterstitialLoad(std::move(state)));
}

std::shared_ptr<FullScreenContentDelegate> AdManagerInterstitialAd::fullScreenContentDelegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void AdManagerInterstitialAd::setFullScreenContentDelegate(
    const std::shared_ptr<FullScreenContentDelegate>& delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = delegate;
}

AdManagerInterstitialAd::PresentationState AdManagerInterstitialAd::presentationState() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::shared_ptr<ViewController> AdManagerInterstitialAd::presentingRootViewController() const {
  std::lock_guard lock(mutex_);
  return presenter_.lock();
}

namespace {
// The ad presented last, to find it while it is on screen; the backend keeps it alive.
WeakRegistration<AdManagerInterstitialAd>& presentedAdSlot() {
  static auto& slot = *new WeakRegistration<AdManagerInterstitialAd>();
  return slot;
}
}  // namespace

std::shared_ptr<AdManagerInterstitialAd> AdManagerInterstitialAd::presentedAd() {
  auto ad = presentedAdSlot().get();
  // The slot still holds an ad that has finished, as long as something keeps it alive. Such an ad
  // is hidden here.
  if (ad && ad->presentationState() != PresentationState::Presenting) return nullptr;
  return ad;
}

void AdManagerInterstitialAd::present(const std::shared_ptr<ViewController>& rootViewController) {
  bool ready;
  {
    // The check and the move to Presenting happen under one lock, so of two concurrent present()
    // calls only one sees Ready.
    std::lock_guard lock(mutex_);
    ready = state_ == PresentationState::Ready;
    if (ready) {
      state_ = PresentationState::Presenting;
      presenter_ = rootViewController;
    }
  }
  if (!ready) {
    // The refusal is delivered asynchronously and leaves state and presenter as they were.
    deliver([error = adServerError(AdServerErrorCode::AdAlreadyUsed, "Ad has already been presented.")](
                FullScreenContentDelegate& delegate, AdManagerInterstitialAd& ad) {
      delegate.adDidFailToPresentFullScreenContentWithError(ad, error);
    });
    return;
  }
  auto self = shared_from_this();
  // Registered before the backend is asked, so presentedAd() can already find the ad while the
  // backend reports its presentation.
  presentedAdSlot().set(self);
  Services::adServerBackend()->presentInterstitial(self, rootViewController);
}

void AdManagerInterstitialAd::dismiss() {
  // finish() fails unless the ad is presenting, so a second dismiss, or a dismiss before present,
  // posts nothing.
  if (!finish()) return;
  deliver([](FullScreenContentDelegate& delegate, AdManagerInterstitialAd& ad) {
    delegate.adWillDismissFullScreenContent(ad);
  });
  deliver([](FullScreenContentDelegate& delegate, AdManagerInterstitialAd& ad) {
    delegate.adDidDismissFullScreenContent(ad);
  });
}

bool AdManagerInterstitialAd::finish() {
  std::lock_guard lock(mutex_);
  if (state_ != PresentationState::Presenting) return false;
  state_ = PresentationState::Finished;
  return true;
}

void AdManagerInterstitialAd::deliver(
    std::function<void(FullScreenContentDelegate&, AdManagerInterstitialAd&)> call) {
  // Only a weak pointer is captured, so a queued callback does not keep the ad alive. The delegate
  // is read when the task runs, so the delegate set at that moment receives it.
  Services::mainThread()->post([weakAd = weak_from_this(), call = std::move(call)] {
    auto ad = weakAd.lock();
    if (!ad) return;
    auto delegate = ad->fullScreenContentDelegate();
    if (delegate) call(*delegate, *ad);
  });
}

const std::string& InterstitialLoad::adUnitPath() const { return state_->adUnitPath; }

const std::shared_ptr<AdManagerRequest>& InterstitialLoad::request() const {
  return state_->request;
}

bool InterstitialLoad::isAnswered() const { return state_->answered.load(); }

bool InterstitialLoad::take(AdManagerInterstitialAd::LoadCompletion& completion) const {
  // exchange() lets exactly one fill() or fail() win across threads. The losers leave the
  // completion untouched.
  if (state_->answered.exchange(true)) return false;
  completion = std::move(state_->completion);
  return true;
}

std::shared_ptr<AdManagerInterstitialAd> InterstitialLoad::fill() const {
  AdManagerInterstitialAd::LoadCompletion completion;
  if (!take(completion)) return nullptr;
  // Built with new because the constructor is private to this class's friends.
  std::shared_ptr<AdManagerInterstitialAd> ad(
      new AdManagerInterstitialAd(state_->adUnitPath, state_->request));
  // An empty completion still yields the ad, which is returned to the backend.
  if (completion) {
    Services::mainThread()->post(
        [completion = std::move(completion), ad] { completion(ad, std::nullopt); });
  }
  return ad;
}

void InterstitialLoad::fail(Error error) const {
  AdManagerInterstitialAd::LoadCompletion completion;
  // An empty completion still marks the load answered, so a later fill() returns nullptr.
  if (!take(completion) || !completion) return;
  Services::mainThread()->post([completion = std::move(completion), error = std::move(error)] {
    completion(nullptr, error);
  });
}

}  // namespace vorlane::platform
