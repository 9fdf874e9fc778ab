/*
 * Checks `AdManagerInterstitialAd` from load to presentation. A static `load` leaves a record in
 * the scripted backend, and the test answers it with `fill` or `fail`; the completion then runs
 * once, later, on the main loop. A filled ad goes from Ready through Presenting to Finished. Each
 * `present` leaves a presentation record whose calls become delegate callbacks at the next drain.
 * `presentedAd()` reports what is on screen, and delegates and ads are held weakly.
 */
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/adserver/AdManagerInterstitialAd.h"
#include "platform/adserver/AdServerError.h"
#include "platform/ui/ViewController.h"
#include "tests/adserver/AdServerFixture.h"

namespace vorlane::platform {
namespace {

// What a load completion got, and on which thread.
struct LoadOutcome {
  // Counts invocations, so a duplicate or missing delivery shows even when the fields look right.
  int calls = 0;
  bool onMainThread = false;
  std::shared_ptr<AdManagerInterstitialAd> ad;
  std::optional<Error> error;
};

class InterstitialTest : public AdServerTest {
 protected:
  // `outcome` is captured by reference and must outlive every drain that could run the completion;
  // the loop is copied so the completion can check its thread.
  AdManagerInterstitialAd::LoadCompletion recordInto(LoadOutcome& outcome) {
    return [&outcome, loop = services.mainLoop](std::shared_ptr<AdManagerInterstitialAd> ad,
                                                std::optional<Error> error) {
      ++outcome.calls;
      outcome.onMainThread = loop->isCurrent();
      outcome.ad = std::move(ad);
      outcome.error = std::move(error);
    };
  }

  // A loaded ad, straight from the scripted backend.
  std::shared_ptr<AdManagerInterstitialAd> loadedAd() {
    // Fills the newest load and drains; gives nullptr if the completion did not run.
    LoadOutcome outcome;
    AdManagerInterstitialAd::load("/1234/app/interstitial", nullptr, recordInto(outcome));
    backend->interstitialLoads().back().fill();
    services.mainLoop->drain();
    return outcome.ad;
  }
};

TEST_F(InterstitialTest, ALoadFromThePoolIsRecordedAndAnsweredOnTheMainThread) {
  auto request = AdManagerRequest::create();
  request->setCustomTargeting(CustomTargeting{{"hb_pb", std::vector<std::string>{"2.00"}}});
  LoadOutcome outcome;
  // Started from another thread, so the test waits for the record below instead of reading it at
  // once.
  std::thread([&] { AdManagerInterstitialAd::load("/1234/app/interstitial", request, recordInto(outcome)); })
      .join();
  // The record keeps the targeting it copied at load time ("2.00"), though the request itself is
  // cleared here.
  request->setCustomTargeting(std::nullopt);

  ASSERT_TRUE(backend->waitForInterstitialLoads(1));
  auto load = backend->interstitialLoads()[0];
  EXPECT_EQ(load.adUnitPath, "/1234/app/interstitial");
  EXPECT_EQ(load.request, request);
  EXPECT_EQ(load.customTargeting, (CustomTargeting{{"hb_pb", std::vector<std::string>{"2.00"}}}));

  services.mainLoop->drain();
  EXPECT_EQ(outcome.calls, 0);  // held until the test answers

  std::shared_ptr<AdManagerInterstitialAd> filled;
  // `fill` returns the ad that the completion later receives, so the two can be compared.
  std::thread([&] { filled = load.fill(); }).join();
  EXPECT_EQ(outcome.calls, 0);  // never inside the answer
  services.mainLoop->drain();
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_TRUE(outcome.onMainThread);
  EXPECT_EQ(outcome.error, std::nullopt);
  ASSERT_EQ(outcome.ad, filled);
  EXPECT_EQ(outcome.ad->adUnitID(), "/1234/app/interstitial");
  EXPECT_EQ(outcome.ad->request(), request);
  EXPECT_EQ(outcome.ad->presentationState(), AdManagerInterstitialAd::PresentationState::Ready);
}

TEST_F(InterstitialTest, OnlyTheFirstAnswerCounts) {
  LoadOutcome outcome;
  AdManagerInterstitialAd::load("/1234/app/interstitial", nullptr, recordInto(outcome));
  auto load = backend->interstitialLoads()[0];
  ASSERT_NE(load.request, nullptr);  // a new, empty request stands in for nullptr
  EXPECT_FALSE(load.load.isAnswered());

  // The first answer settles the load: the later `fill` returns nullptr and the second `fail` is
  // ignored.
  load.fail(adServerError(AdServerErrorCode::NoFill, "No fill."));
  EXPECT_TRUE(load.load.isAnswered());
  EXPECT_EQ(load.fill(), nullptr);
  load.fail(adServerError(AdServerErrorCode::InternalError, "Again."));
  services.mainLoop->drain();

  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.ad, nullptr);
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(outcome.error->domain, kAdServerErrorDomain);
  // The error code is compared as `long`, the type of `Error::code`.
  EXPECT_EQ(outcome.error->code, static_cast<long>(AdServerErrorCode::NoFill));
  EXPECT_EQ(outcome.error->localizedDescription, "No fill.");
}

TEST_F(InterstitialTest, APresentationReportsToTheDelegateAndEndsWhenTheUserClosesIt) {
  auto ad = loadedAd();
  ASSERT_NE(ad, nullptr);
  auto delegate = std::make_shared<RecordingDelegate>(services.mainLoop);
  ad->setFullScreenContentDelegate(delegate);
  auto controller = ViewController::create();

  // `present` changes the state at once, before any callback is delivered.
  ad->present(controller);
  EXPECT_EQ(ad->presentationState(), AdManagerInterstitialAd::PresentationState::Presenting);
  EXPECT_EQ(ad->presentingRootViewController(), controller);
  auto presentations = backend->presentations();
  ASSERT_EQ(presentations.size(), 1u);
  EXPECT_EQ(presentations[0].ad, ad);
  EXPECT_EQ(presentations[0].rootViewController.lock(), controller);

  // Each call queues one callback, and the drain delivers them in the order they were made.
  presentations[0].willPresent();
  presentations[0].recordImpression();
  presentations[0].recordClick();
  presentations[0].dismiss();
  EXPECT_TRUE(delegate->events.empty());
  services.mainLoop->drain();
  EXPECT_EQ(delegate->events,
            (std::vector<std::string>{"will present", "impression", "click", "will dismiss", "did dismiss"}));
  EXPECT_TRUE(delegate->allOnMainThread);
  EXPECT_EQ(ad->presentationState(), AdManagerInterstitialAd::PresentationState::Finished);

  // Used up: a second present fails without reaching the backend; a second close does nothing.
  delegate->events.clear();
  // A Finished ad refuses a second presentation with an error to the delegate, and the backend
  // gets no new presentation record.
  ad->present(controller);
  ad->dismiss();
  services.mainLoop->drain();
  EXPECT_EQ(delegate->events, std::vector<std::string>{"failed to present: Ad has already been presented."});
  EXPECT_EQ(backend->presentations().size(), 1u);
}

TEST_F(InterstitialTest, AFailureToPresentUsesTheAdUp) {
  auto ad = loadedAd();
  auto delegate = std::make_shared<RecordingDelegate>(services.mainLoop);
  ad->setFullScreenContentDelegate(delegate);
  // A null root view controller is accepted.
  ad->present(nullptr);
  backend->presentations().back().failToPresent(
      adServerError(AdServerErrorCode::InternalError, "Cannot present."));
  // A failed presentation ends in Finished too, so this dismiss has nothing to close.
  ad->dismiss();  // not presenting any more: nothing
  services.mainLoop->drain();
  EXPECT_EQ(delegate->events, std::vector<std::string>{"failed to present: Cannot present."});
  EXPECT_EQ(ad->presentationState(), AdManagerInterstitialAd::PresentationState::Finished);
}

TEST_F(InterstitialTest, TheAdOnScreenCanBeFoundAndClosedByTheHost) {
  EXPECT_EQ(AdManagerInterstitialAd::presentedAd(), nullptr);
  auto first = loadedAd();
  auto second = loadedAd();
  first->present(nullptr);
  EXPECT_EQ(AdManagerInterstitialAd::presentedAd(), first);
  // Presenting a second ad while the first is on screen is allowed, and `presentedAd()` then
  // reports the newer one.
  second->present(nullptr);
  EXPECT_EQ(AdManagerInterstitialAd::presentedAd(), second);

  std::weak_ptr<AdManagerInterstitialAd> weakSecond = second;
  second.reset();  // as a placement that lets go of its ad while it is shown
  // On screen, the ad stays alive though the test dropped its own reference.
  ASSERT_FALSE(weakSecond.expired());  // the backend keeps it while on screen
  AdManagerInterstitialAd::presentedAd()->dismiss();
  // After the newer ad is dismissed, `presentedAd()` is nullptr and does not fall back to `first`,
  // which is still Presenting and is dismissed by hand.
  EXPECT_EQ(AdManagerInterstitialAd::presentedAd(), nullptr);
  EXPECT_EQ(first->presentationState(), AdManagerInterstitialAd::PresentationState::Presenting);
  first->dismiss();
}

TEST_F(InterstitialTest, CallbacksReachOnlyALiveDelegateOfALiveAd) {
  auto ad = loadedAd();
  auto delegate = std::make_shared<RecordingDelegate>(services.mainLoop);
  ad->setFullScreenContentDelegate(delegate);
  ad->present(nullptr);
  auto presentation = backend->presentations().back();

  presentation.willPresent();
  std::weak_ptr<RecordingDelegate> weakDelegate = delegate;
  delegate.reset();
  EXPECT_TRUE(weakDelegate.expired());  // the ad did not keep it
  // The queued "will present" finds no delegate and is dropped.
  services.mainLoop->drain();           // delivered to nobody, without harm

  auto later = std::make_shared<RecordingDelegate>(services.mainLoop);
  ad->setFullScreenContentDelegate(later);
  presentation.recordClick();
  std::weak_ptr<AdManagerInterstitialAd> weakAd = ad;
  ad.reset();
  // Drops the three remaining holders of the ad: the presentation record, the fixture's backend
  // pointer and the backend in Services.
  presentation = {};
  backend = nullptr;
  Services::setAdServerBackend(nullptr);  // nothing holds the ad any more
  EXPECT_TRUE(weakAd.expired());
  services.mainLoop->drain();
  // The click queued before the ad was freed is dropped, though `later` is alive and was the ad's
  // delegate.
  EXPECT_TRUE(later->events.empty());
}

}  // namespace
}  // namespace vorlane::platform
