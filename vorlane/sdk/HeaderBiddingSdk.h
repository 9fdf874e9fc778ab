#pragma once

#include <functional>
#include <memory>

#include "vorlane/config/VorlaneConfiguration.h"
#include "vorlane/config/slot/VorlaneAdSlot.h"
#include "vorlane/sdk/SdkInitializationResult.h"
#include "vorlane/sdk/SdkResult.h"

namespace vorlane::platform {
class BannerView;
}

namespace vorlane {

// A header-bidding adapter, as start-up and the request enrichment see it. Implemented
// by reference objects only (held through std::shared_ptr).
//
// Neither operation fixes a thread: a completion may run on any thread, during the call
// or later. Each call's completion runs exactly once. The configuration is the one the
// whole start-up shares; nobody changes it, so an adapter may keep the pointer.
class HeaderBiddingSdk {
 public:
  virtual ~HeaderBiddingSdk() = default;

  virtual void initializeSdk(std::shared_ptr<const VorlaneConfiguration> configuration,
                             std::function<void(SdkInitializationResult)> completion) = 0;

  // `gamBanner` is the ad-server banner view the ad will go into, or null (interstitials).
  // Completes also when there is no bid, then with an empty result.
  virtual void performBidRequest(VorlaneAdSlot adSlot, std::shared_ptr<platform::BannerView> gamBanner,
                                 std::function<void(SdkResult)> completion) = 0;
};

}  // namespace vorlane
