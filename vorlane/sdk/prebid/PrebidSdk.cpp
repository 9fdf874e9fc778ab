/*
 * Adapts the platform bidding client to the header-bidding interface. initializeSdk checks the
 * configuration's Prebid section, writes the account, a header and the timeout to the client, and
 * starts it, turning the reported status into an initialization result. performBidRequest turns a
 * slot's stored impression path and sizes into a banner bid unit, fetches demand, and hands the
 * targeting back as key-value lists. Both operations make sure their completion runs once, also
 * when the URL is refused or there is no bid.
 */
#include "vorlane/sdk/prebid/PrebidSdk.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Services.h"
#include "platform/adserver/MobileAds.h"
#include "platform/bidding/BiddingClient.h"
#include "platform/text/QuotedText.h"
#include "vorlane/util/VorlaneLog.h"

namespace vorlane {

namespace {

constexpr const char* kVersionHeaderName = "vorlaneiOSSDKVersion";
// The header carries this literal text, not a version number.
constexpr const char* kVersionHeaderValue = "TODO";
constexpr std::chrono::milliseconds kAuctionTimeout{3000};

// The bidding client's errors may quote the server URL from the configuration.
void logInitializationError(const platform::Error& error) {
  // escapedControls stops a quoted URL or message from spreading the entry over several lines.
  VorlaneLog::e("An error occurred during Prebid SDK initialization: " + platform::escapedControls(error.localizedDescription));
}

// Logs the status, then maps only succeeded to successful; the server-status warning, failure and
// disabled status checking all count as failed.
SdkInitializationResult reportStatus(platform::BiddingStatus status, const std::optional<platform::Error>& error) {
  VorlaneLog::i("Initialize Prebid SDK with status: " + std::string(platform::describe(status)));
  switch (status) {
    case platform::BiddingStatus::succeeded:
      return SdkInitializationResult::successful;
    case platform::BiddingStatus::serverStatusWarning:
      // The warning and the error text are logged only when the client passed an error along with
      // the status.
      if (error) VorlaneLog::w("Prebid Server status checking warning");
      return SdkInitializationResult::failed;
    case platform::BiddingStatus::failed:
      if (error) logInitializationError(*error);
      return SdkInitializationResult::failed;
    case platform::BiddingStatus::serverStatusCheckingDisabled:
      return SdkInitializationResult::failed;
  }
  // Reached only for a status value outside the named cases.
  return SdkInitializationResult::failed;
}

}  // namespace

std::shared_ptr<PrebidSdk> PrebidSdk::shared() {
  // Never destroyed: it is reachable from threads that outlive static destruction.
  static const auto* instance = new std::shared_ptr<PrebidSdk>(new PrebidSdk());
  // Hands out a copy of the one shared pointer, so every caller holds the same object.
  return *instance;
}

void PrebidSdk::initializeSdk(std::shared_ptr<const VorlaneConfiguration> configuration,
                              std::function<void(SdkInitializationResult)> completion) {
  if (!completion) completion = [](SdkInitializationResult) {};  // an empty one must not throw later
  // Points into the configuration's optional section; it stays valid while the configuration
  // pointer held here lives.
  const VorlanePrebidSdkConfig* prebid =
      configuration && configuration->sdks().prebid() ? &*configuration->sdks().prebid() : nullptr;
  // A null configuration, an absent Prebid section and a switched-off section all report disabled
  // at once.
  if (!prebid || !prebid->enabled()) {
    completion(SdkInitializationResult::disabled);
    return;
  }
  // The settings below go to the client that Services holds, not to this object.
  auto client = platform::Services::biddingClient();
  client->setAccountId(prebid->accountId());
  client->addCustomHeader(kVersionHeaderName, kVersionHeaderValue);
  client->setTimeout(kAuctionTimeout);
  // The ad-server library's version, as text, goes to start together with the server URL.
  const std::string versionText = platform::describe(platform::MobileAds::shared().versionNumber());

  // Shared with the status callback: a refused URL never calls that callback, and the
  // completion must still run once.
  auto shared = std::make_shared<std::function<void(SdkInitializationResult)>>(std::move(completion));
  // The callback captures the shared pointer by value, so the completion stays alive after this
  // call returns until the client reports.
  auto refusal = client->start(prebid->prebidServerHost(), versionText,
                               [shared](platform::BiddingStatus status, std::optional<platform::Error> error) {
                                 (*shared)(reportStatus(status, error));
                               });
  if (refusal) {
    // The client reports no status for a URL it refuses; start-up still needs one report.
    logInitializationError(*refusal);
    (*shared)(SdkInitializationResult::failed);
  }
}

void PrebidSdk::performBidRequest(VorlaneAdSlot adSlot, std::shared_ptr<platform::BannerView> gamBanner,
                                  std::function<void(SdkResult)> completion) {
  if (!completion) completion = [](SdkResult) {};
  const auto& params = adSlot.sdk().prebid();
  // Without Prebid parameters or a first size no bid unit can be built, so the empty result says
  // no bid.
  if (!params || adSlot.sizes().empty()) {
    completion(SdkResult());
    return;
  }
  // The first size is the slot's primary one and becomes the unit's main size.
  platform::BannerBidUnit unit(params->storedImpressionPath(), adSlot.sizes().front()->toCGSize());
  if (gamBanner) unit.setBannerView(gamBanner);
  std::vector<platform::CGSize> sizes;
  sizes.reserve(adSlot.sizes().size());
  // Every size, the primary one included, goes in as an additional size: [320x50, 300x250] gives
  // main 320x50 and both as additional sizes.
  for (const auto& size : adSlot.sizes()) sizes.push_back(size->toCGSize());
  unit.addAdditionalSizes(sizes);

  platform::Services::biddingClient()->fetchDemand(
      std::move(unit), [completion = std::move(completion)](platform::BidResultCode code,
                                                            std::optional<platform::Targeting> targeting) {
        // Any code other than success answers with an empty result, the same as no bid.
        if (code != platform::BidResultCode::success) {
          completion(SdkResult());
          return;
        }
        SdkResult::CustomKeyValues customKeyValues;
        if (targeting)
          for (auto& [key, value] : *targeting) customKeyValues[key] = {std::move(value)};
        VorlaneLog::i("Recived Prebid ad with targeting: " + describe(customKeyValues));
        completion(SdkResult(std::move(customKeyValues)));
      });
}

}  // namespace vorlane
