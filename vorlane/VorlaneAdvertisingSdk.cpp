#include "vorlane/VorlaneAdvertisingSdk.h"

#include <typeinfo>

#include "platform/adserver/MobileAds.h"
#include "platform/runtime/FanIn.h"
#include "vorlane/config/ConfigFetcher.h"
#include "vorlane/sdk/prebid/PrebidSdk.h"
#include "vorlane/util/TypeName.h"
#include "vorlane/util/VorlaneLog.h"

namespace vorlane {

namespace {

// Letters, digits and "-._~" stay; every other byte is %XX. A segment made only of dots
// is encoded too, so that no one can climb out of "/publishers/" with "." or "..".
std::string percentEncodedSegment(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const bool onlyDots = !text.empty() && text.find_first_not_of('.') == std::string::npos;
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '~' ||
                            (c == '.' && !onlyDots);
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

}  // namespace

VorlaneAdvertisingSdk& VorlaneAdvertisingSdk::instance() {
  static VorlaneAdvertisingSdk* const sdk = new VorlaneAdvertisingSdk();  // lives for the process
  return *sdk;
}

VorlaneAdvertisingSdk::VorlaneAdvertisingSdk()
    : configurationOrigin_(std::string("https://") + kDefaultConfigurationHost) {}

std::string VorlaneAdvertisingSdk::configurationOrigin() const {
  std::lock_guard lock(mutex_);
  return configurationOrigin_;
}

void VorlaneAdvertisingSdk::setConfigurationOrigin(std::string origin) {
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  std::lock_guard lock(mutex_);
  configurationOrigin_ = std::move(origin);
}

std::string VorlaneAdvertisingSdk::configurationUrl(const std::string& publisherCode) const {
  return configurationOrigin() + "/publishers/" + percentEncodedSegment(publisherCode) +
         "/configs/production/app-config.json";
}

void VorlaneAdvertisingSdk::initialize(const std::string& bundleName,
                                       const std::string& publisherCode) {
  VorlaneLog::i("Initializing Vorlane advertising SDK with publisherCode: " + publisherCode +
                " and bundleName: " + bundleName);
  ConfigFetcher::shared().fetchConfig(
      bundleName, configurationUrl(publisherCode), false,
      [this](platform::Result<VorlaneConfiguration> result) {
        if (!result.ok()) {
          VorlaneLog::e("Failed to fetch config: " + result.error().description());
          return;
        }
        initializeSdk(result.value());
      });
}

void VorlaneAdvertisingSdk::initializeSdk(const VorlaneConfiguration& config) {
  setLatestConfig(config);

  if (!config.enabled()) {
    VorlaneLog::w("Cancelling initializing Vorlane advertising SDK because it was remotely disabled");
    if (auto listener = adEventListener()) listener->onAdEvent(VorlaneAdEvent::DISABLED_ALL, std::nullopt);
    return;
  }

  platform::MobileAds::shared().start([](const platform::InitializationStatus&) {
    VorlaneLog::i("Google Mobile Ads SDK initialized successfully");
  });

  if (config.sdks().meta()) VorlaneLog::i("Successfully enabled SDK meta");
  if (config.sdks().inMobi()) VorlaneLog::i("Successfully enabled SDK inMobi)");

  // Each adapter reports once, during its call or later on a thread of its own; `sdks`
  // is replaced only when every adapter of this start-up has reported, on the thread of
  // the last report.
  const std::vector<std::shared_ptr<HeaderBiddingSdk>> adapters{PrebidSdk::shared()};
  std::vector<platform::FanOutChild<std::optional<AnyHeaderBiddingSdk>>> starts;
  for (const auto& adapter : adapters) {
    starts.push_back([adapter, config](auto deliver) {
      adapter->initializeSdk(config, [adapter, deliver](SdkInitializationResult result) {
        if (result != SdkInitializationResult::successful) return deliver(std::nullopt);
        const HeaderBiddingSdk& started = *adapter;  // typeid of a plain reference: no call inside
        VorlaneLog::i("Successfully enabled SDK " + unqualifiedTypeName(typeid(started)));
        deliver(AnyHeaderBiddingSdk(adapter));
      });
    });
  }
  platform::fanOutFanIn<std::optional<AnyHeaderBiddingSdk>>(
      std::move(starts), nullptr, nullptr,
      [this](std::vector<std::optional<AnyHeaderBiddingSdk>> reports) {
        std::unordered_set<AnyHeaderBiddingSdk> started;
        for (auto& report : reports)
          if (report) started.insert(std::move(*report));
        setSdks(std::move(started));
      });
}

std::vector<VorlaneAdSlot> VorlaneAdvertisingSdk::getAvailableAdSlots() const {
  std::lock_guard lock(mutex_);
  return latestConfig_ ? latestConfig_->slots() : std::vector<VorlaneAdSlot>{};
}

std::unordered_set<AnyHeaderBiddingSdk> VorlaneAdvertisingSdk::sdks() const {
  std::lock_guard lock(mutex_);
  return sdks_;
}

void VorlaneAdvertisingSdk::setSdks(std::unordered_set<AnyHeaderBiddingSdk> sdks) {
  std::lock_guard lock(mutex_);
  sdks_ = std::move(sdks);
}

std::shared_ptr<AdEventListener> VorlaneAdvertisingSdk::adEventListener() const {
  std::lock_guard lock(mutex_);
  return adEventListener_;
}

void VorlaneAdvertisingSdk::setAdEventListener(std::shared_ptr<AdEventListener> listener) {
  std::lock_guard lock(mutex_);
  adEventListener_ = std::move(listener);
}

std::optional<VorlaneConfiguration> VorlaneAdvertisingSdk::latestConfig() const {
  std::lock_guard lock(mutex_);
  return latestConfig_;
}

void VorlaneAdvertisingSdk::setLatestConfig(std::optional<VorlaneConfiguration> config) {
  std::lock_guard lock(mutex_);
  latestConfig_ = std::move(config);
}

}  // namespace vorlane
