#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Services.h"
#include "platform/adserver/AdRequest.h"
#include "platform/adserver/BannerView.h"
#include "platform/runtime/BackgroundPool.h"
#include "platform/runtime/FanIn.h"
#include "vorlane/config/slot/VorlaneAdSlot.h"
#include "vorlane/sdk/HeaderBiddingSdk.h"
#include "vorlane/sdk/SdkResult.h"

namespace vorlane {

// The app's request modifier: gets the request that was built, bid targeting already
// written, and returns the request to load (the same one or another).
using AdRequestModifier =
    std::function<std::shared_ptr<platform::AdRequest>(std::shared_ptr<platform::AdRequest>)>;
// The interstitial's, whose loader takes only Ad Manager requests.
using AdManagerRequestModifier =
    std::function<std::shared_ptr<platform::AdManagerRequest>(std::shared_ptr<platform::AdRequest>)>;

// What tells one placement's enrichment from another's. `Final` is the kind of request
// that is loaded: AdRequest for the banners, AdManagerRequest for the interstitial.
template <class Final>
struct EnrichmentPlan {
  // Where the step runs: its start, the merge, the modifier and the load. The bid requests
  // always run on the background pool, and each result is added, under a lock, on the
  // thread where its adapter answers.
  platform::Executor stepExecutor;
  // Read once, on the step's thread, before the bids go out; their banner view, or none.
  std::function<std::shared_ptr<platform::BannerView>()> bannerForBids;
  // Optional; called at most once, on the step's thread.
  std::function<std::shared_ptr<Final>(std::shared_ptr<platform::AdRequest>)> modifier;
  // Hands the final request to the ad-server client, on the step's thread.
  std::function<void(std::shared_ptr<Final>)> load;
  // The adapters asked for bids; made for each step.
  std::vector<std::shared_ptr<HeaderBiddingSdk>> adapters;
};

// A step executor that posts to `queue` (Services::mainThread() or backgroundPool(), looked
// up once when the load starts): every step of one load runs where that load began, even
// if the app installs another one meanwhile. A queue replaced that way may then lose its
// last reference on one of its own threads (ThreadPool allows for that).
template <class Queue>
platform::Executor postingTo(std::shared_ptr<Queue> queue) {
  return [queue = std::move(queue)](platform::Task task) { queue->post(std::move(task)); };
}

// Writes every key-value of the results, in order, into the request's custom targeting;
// a later result's key replaces an earlier one. No pairs, no map.
void mergeBidTargeting(platform::AdRequest& request, const std::vector<SdkResult>& results);

// The enrichment of one load: asks every adapter for bids on the slot, all at once on the
// background pool, collects the results in the order they finish, writes their targeting
// into a new Ad Manager request, passes it through the modifier and loads it. The plan's
// closures are kept until the load, so whatever they hold (the placement) lives as long.
// An adapter that answers twice is taken once; one that never answers holds the step.
template <class Final>
void enrichAdRequest(VorlaneAdSlot adSlot, EnrichmentPlan<Final> plan) {
  auto executor = plan.stepExecutor;
  executor([adSlot = std::move(adSlot), plan = std::move(plan)]() mutable {
    auto request = platform::AdManagerRequest::create();
    auto banner = plan.bannerForBids ? plan.bannerForBids() : nullptr;

    // The bids run on the pool, but a view must never be destroyed there: the step keeps
    // the banner view alive until its continuation, and each bid hands its own reference
    // back to the step's thread once the adapter has it.
    std::weak_ptr<platform::BannerView> weakBanner = banner;
    std::vector<platform::FanOutChild<SdkResult>> bids;
    bids.reserve(plan.adapters.size());
    for (auto& adapter : plan.adapters) {
      bids.push_back([adapter, adSlot, weakBanner, executor = plan.stepExecutor](
                         std::function<void(SdkResult)> deliver) {
        auto held = weakBanner.lock();
        adapter->performBidRequest(adSlot, held, std::move(deliver));
        if (held) executor([held = std::move(held)] {});
      });
    }
    auto pool = platform::Services::backgroundPool();
    auto continueOn = plan.stepExecutor;
    platform::fanOutFanIn<SdkResult>(
        std::move(bids), [pool](platform::Task task) { pool->post(std::move(task)); },
        std::move(continueOn),
        [request, banner, plan = std::move(plan)](std::vector<SdkResult> results) mutable {
          mergeBidTargeting(*request, results);
          std::shared_ptr<Final> final = plan.modifier ? plan.modifier(request) : request;
          plan.load(std::move(final));
        });
  });
}

}  // namespace vorlane
