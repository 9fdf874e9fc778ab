#pragma once

#include <functional>
#include <memory>

#include "vorlane/sdk/HeaderBiddingSdk.h"

namespace vorlane {

// The header-bidding adapter for Prebid Server, over the bidding client that
// platform::Services::biddingClient() holds. It keeps no state of its own: what lasts is
// the bidding client's process-wide settings, which initializeSdk writes.
//
// Threads: initializeSdk reports `disabled` (and a refused server URL) during the call,
// else from the client's status callback. performBidRequest completes during the call
// when the slot has no bidding parameters or no sizes, else on the main thread.
class PrebidSdk : public HeaderBiddingSdk {
 public:
  // The one instance: made on first use (from any thread), kept for the process.
  static std::shared_ptr<PrebidSdk> shared();

  void initializeSdk(std::shared_ptr<const VorlaneConfiguration> configuration,
                     std::function<void(SdkInitializationResult)> completion) override;
  void performBidRequest(VorlaneAdSlot adSlot, std::shared_ptr<platform::BannerView> gamBanner,
                         std::function<void(SdkResult)> completion) override;

 private:
  PrebidSdk() = default;
};

}  // namespace vorlane
