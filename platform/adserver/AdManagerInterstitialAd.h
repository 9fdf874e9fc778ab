#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/adserver/AdRequest.h"
#include "platform/ui/ViewController.h"

namespace vorlane::platform {

class AdManagerInterstitialAd;

// Told what happens to a full-screen ad. Each callback comes on the main thread, as a task
// of its own posted through Services::mainThread(), and only when both the ad and the
// delegate are alive at that moment; no lock of the client is held during it. Override the
// callbacks you want; the others do nothing.
class FullScreenContentDelegate {
 public:
  virtual ~FullScreenContentDelegate() = default;
  virtual void adWillPresentFullScreenContent(AdManagerInterstitialAd&) {}
  virtual void adDidFailToPresentFullScreenContentWithError(AdManagerInterstitialAd&, const Error&) {}
  virtual void adDidRecordImpression(AdManagerInterstitialAd&) {}
  virtual void adDidRecordClick(AdManagerInterstitialAd&) {}
  virtual void adWillDismissFullScreenContent(AdManagerInterstitialAd&) {}
  virtual void adDidDismissFullScreenContent(AdManagerInterstitialAd&) {}
};

// A full-screen ad of Google Ad Manager, made by load(). Presented once: after its
// presentation ends (dismissed, or failed to present) it cannot be shown again. Safe to use
// from any thread.
class AdManagerInterstitialAd : public std::enable_shared_from_this<AdManagerInterstitialAd> {
 public:
  // Exactly one of the two is set.
  using LoadCompletion =
      std::function<void(std::shared_ptr<AdManagerInterstitialAd>, std::optional<Error>)>;

  enum class PresentationState {
    Ready,       // loaded, not shown yet
    Presenting,  // on screen until dismissed
    Finished,    // dismissed or failed to present; used up
  };

  // Asks the installed AdServerBackend for an ad. Callable from any thread; returns at once.
  // The completion runs once, later, on the main thread (never inside this call), with the
  // ad or with an error; not at all while the backend holds the load. nullptr for the
  // request loads a new, empty AdManagerRequest.
  static void load(std::string adUnitPath, std::shared_ptr<AdManagerRequest> request,
                   LoadCompletion completion);

  const std::string& adUnitID() const { return adUnitID_; }
  // The request the ad was loaded with.
  const std::shared_ptr<AdManagerRequest>& request() const { return request_; }

  // Held weakly.
  std::shared_ptr<FullScreenContentDelegate> fullScreenContentDelegate() const;
  void setFullScreenContentDelegate(const std::shared_ptr<FullScreenContentDelegate>& delegate);

  PresentationState presentationState() const;
  // The controller handed to present(), while it lives.
  std::shared_ptr<ViewController> presentingRootViewController() const;

  // Shows the ad from the controller (nullptr: from the key window's). A ready ad starts
  // presenting and the backend reports what follows (will present, impression, ...) and
  // keeps it alive while it is on screen. An ad shown before reports
  // adDidFailToPresentFullScreenContentWithError with AdServerErrorCode::AdAlreadyUsed and
  // changes nothing.
  void present(const std::shared_ptr<ViewController>& rootViewController);

  // The user closes the ad (the host's or a test's call; a backend may call it too). A
  // presenting ad finishes and reports adWillDismissFullScreenContent, then
  // adDidDismissFullScreenContent; otherwise nothing happens.
  void dismiss();

  // The ad presented last while it is still on screen, else nullptr: how a host that does
  // not hold the ad (a placement holds it) closes it, presentedAd()->dismiss(). Any thread.
  static std::shared_ptr<AdManagerInterstitialAd> presentedAd();

 private:
  friend class InterstitialLoad;
  friend struct FullScreenAdEvents;

  AdManagerInterstitialAd(std::string adUnitID, std::shared_ptr<AdManagerRequest> request)
      : adUnitID_(std::move(adUnitID)), request_(std::move(request)) {}

  // Posts one callback to the main thread, delivered while the ad and its delegate live.
  void deliver(std::function<void(FullScreenContentDelegate&, AdManagerInterstitialAd&)> call);
  // Ends a presentation under way; false when there is none.
  bool finish();

  const std::string adUnitID_;
  const std::shared_ptr<AdManagerRequest> request_;
  mutable std::mutex mutex_;
  std::weak_ptr<FullScreenContentDelegate> delegate_;
  PresentationState state_ = PresentationState::Ready;
  std::weak_ptr<ViewController> presenter_;
};

// One interstitial load as the backend sees it: what was asked, and the one answer to give.
// Copies share the load. Any thread.
class InterstitialLoad {
 public:
  const std::string& adUnitPath() const;
  const std::shared_ptr<AdManagerRequest>& request() const;

  // Answers with a new ad for the ad unit path and returns it; nullptr when the load was
  // answered before (only the first answer counts).
  std::shared_ptr<AdManagerInterstitialAd> fill() const;
  // Answers with the error; ignored when the load was answered before.
  void fail(Error error) const;
  bool isAnswered() const;

 private:
  friend class AdManagerInterstitialAd;
  struct State;
  explicit InterstitialLoad(std::shared_ptr<State> state) : state_(std::move(state)) {}
  bool take(AdManagerInterstitialAd::LoadCompletion& completion) const;
  std::shared_ptr<State> state_;
};

}  // namespace vorlane::platform
