#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "vorlane/config/VorlaneConfiguration.h"
#include "vorlane/listener/AdEventListener.h"
#include "vorlane/sdk/AnyHeaderBiddingSdk.h"

namespace vorlane {

// The app's entry point: starts the library with a bundle name and a publisher code.
// One instance per process. Every member is safe to read and write from any thread.
class VorlaneAdvertisingSdk {
 public:
  static VorlaneAdvertisingSdk& instance();

  VorlaneAdvertisingSdk(const VorlaneAdvertisingSdk&) = delete;
  VorlaneAdvertisingSdk& operator=(const VorlaneAdvertisingSdk&) = delete;
  virtual ~VorlaneAdvertisingSdk() = default;

  // Hands `bundleName` to the bidding client as the app that auctions name, fetches the
  // publisher's configuration (from the cache while it is fresh), honours its
  // master switch and starts the ad-server client and the header-bidding adapters.
  // Callable from any thread; every call runs the whole start-up again. With a fresh
  // cache the start-up has run when this returns (adapters that check their server
  // report later); otherwise it runs on the HTTP client's callback queue.
  //
  // The library's main-thread work (bid results, ad events, the ad-server client's
  // reports) is posted to platform::Services::mainThread(): a host installs its own main
  // thread there before it starts the library, or runs the default RunLoop.
  virtual void initialize(const std::string& bundleName, const std::string& publisherCode);

  // The slots of the latest configuration; empty without one.
  virtual std::vector<VorlaneAdSlot> getAvailableAdSlots() const;

  // The adapters that started at the last start-up whose adapters have all reported.
  virtual std::unordered_set<AnyHeaderBiddingSdk> sdks() const;
  virtual void setSdks(std::unordered_set<AnyHeaderBiddingSdk> sdks);

  // Told DISABLED_ALL when the configuration switches the library off. Held strongly.
  virtual std::shared_ptr<AdEventListener> adEventListener() const;
  virtual void setAdEventListener(std::shared_ptr<AdEventListener> listener);

  // The configuration of the last start-up that obtained one, switched on or off; null
  // before. The very configuration the fetcher accepted, shared, not a copy.
  virtual std::shared_ptr<const VorlaneConfiguration> latestConfig() const;
  virtual void setLatestConfig(std::shared_ptr<const VorlaneConfiguration> config);
  // For an app that writes a configuration of its own.
  void setLatestConfig(std::optional<VorlaneConfiguration> config);

  // Where the configuration document is fetched from: "https://" + host by default. A
  // host app may point it at another origin (scheme, host and port), e.g. a development
  // server. Set it before initialize().
  static constexpr const char* kDefaultConfigurationHost = "config.vorlane.com";
  virtual std::string configurationOrigin() const;
  virtual void setConfigurationOrigin(std::string origin);

  // The document's URL for a publisher code. The code is one percent-encoded path
  // segment, so no code can point the URL anywhere but under "/publishers/". A code that
  // a server would read as a dot segment once decoded ("..", "%2E", "a/..", ...) gives a
  // URL with that dot segment bare, which the fetcher refuses before any HTTP client
  // sees it.
  std::string configurationUrl(const std::string& publisherCode) const;

 private:
  VorlaneAdvertisingSdk();
  virtual void initializeSdk(std::shared_ptr<const VorlaneConfiguration> config);

  mutable std::mutex mutex_;
  std::unordered_set<AnyHeaderBiddingSdk> sdks_;
  std::shared_ptr<AdEventListener> adEventListener_;
  std::shared_ptr<const VorlaneConfiguration> latestConfig_;
  std::string configurationOrigin_;
};

}  // namespace vorlane
