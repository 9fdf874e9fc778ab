#include "vorlane/VorlaneAdvertisingSdk.h"

#include <string_view>
#include <typeinfo>

#include "platform/Services.h"
#include "platform/adserver/MobileAds.h"
#include "platform/bidding/BiddingClient.h"
#include "platform/runtime/FanIn.h"
#include "vorlane/config/ConfigFetcher.h"
#include "vorlane/sdk/prebid/PrebidSdk.h"
#include "platform/text/QuotedText.h"
#include "vorlane/util/TypeName.h"
#include "vorlane/util/VorlaneLog.h"

namespace vorlane {

namespace {

// Letters, digits and "-._~" stay; every other byte is %XX.
std::string percentEncodedSegment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '~' || c == '.';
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

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decoded until nothing changes: a server behind another that decodes once more must not
// find a dot segment either.
std::string fullyPercentDecoded(std::string text) {
  for (;;) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
        out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
        i += 2;
      } else {
        out.push_back(text[i]);
      }
    }
    if (out == text) return out;
    text = std::move(out);
  }
}

// The code's segments as a server that decodes it reads them, slash and backslash both
// separating; empty when none of them is "." or "..".
std::vector<std::string> dotSegmentsRead(const std::string& publisherCode) {
  const std::string decoded = fullyPercentDecoded(publisherCode);
  std::vector<std::string> segments;
  bool climbs = false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = decoded.find_first_of("/\\", start);
    segments.push_back(decoded.substr(start, end == std::string::npos ? std::string::npos : end - start));
    climbs = climbs || segments.back() == "." || segments.back() == "..";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!climbs) segments.clear();
  return segments;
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
  std::string segment;
  if (const auto segments = dotSegmentsRead(publisherCode); !segments.empty()) {
    // Written as a server would read it, dot segments bare: the fetcher refuses such a URL
    // before any HTTP client sees it, so the fetch fails as for any unusable URL.
    for (std::size_t i = 0; i < segments.size(); ++i) {
      if (i > 0) segment += '/';
      const auto& part = segments[i];
      segment += part == "." || part == ".." ? part : percentEncodedSegment(part);
    }
  } else {
    segment = percentEncodedSegment(publisherCode);
  }
  return configurationOrigin() + "/publishers/" + segment + "/configs/production/app-config.json";
}

void VorlaneAdvertisingSdk::initialize(const std::string& bundleName,
                                       const std::string& publisherCode) {
  VorlaneLog::i("Initializing Vorlane advertising SDK with publisherCode: " + platform::escapedControls(publisherCode) +
                " and bundleName: " + platform::escapedControls(bundleName));
  // Auctions name the app the host started, not the process that runs it.
  platform::Services::biddingClient()->setAppBundle(bundleName);
  ConfigFetcher::shared().fetchConfig(
      bundleName, configurationUrl(publisherCode), false,
      [this](platform::Result<std::shared_ptr<const VorlaneConfiguration>> result) {
        if (!result.ok()) {
          // The description may quote the document or the server.
          VorlaneLog::e("Failed to fetch config: " + platform::escapedControls(result.error().description()));
          return;
        }
        initializeSdk(std::move(result).value());
      });
}

void VorlaneAdvertisingSdk::initializeSdk(std::shared_ptr<const VorlaneConfiguration> config) {
  setLatestConfig(config);

  if (!config->enabled()) {
    VorlaneLog::w("Cancelling initializing Vorlane advertising SDK because it was remotely disabled");
    if (auto listener = adEventListener()) listener->onAdEvent(VorlaneAdEvent::DISABLED_ALL, std::nullopt);
    return;
  }

  platform::MobileAds::shared().start([](const platform::InitializationStatus&) {
    VorlaneLog::i("Google Mobile Ads SDK initialized successfully");
  });

  if (config->sdks().meta()) VorlaneLog::i("Successfully enabled SDK meta");
  if (config->sdks().inMobi()) VorlaneLog::i("Successfully enabled SDK inMobi)");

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
  const auto config = latestConfig();  // copied off the lock
  return config ? config->slots() : std::vector<VorlaneAdSlot>{};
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

std::shared_ptr<const VorlaneConfiguration> VorlaneAdvertisingSdk::latestConfig() const {
  std::lock_guard lock(mutex_);
  return latestConfig_;
}

void VorlaneAdvertisingSdk::setLatestConfig(std::shared_ptr<const VorlaneConfiguration> config) {
  {
    std::lock_guard lock(mutex_);
    latestConfig_.swap(config);
  }
  // The previous configuration may be the last reference; it goes off the lock.
}

void VorlaneAdvertisingSdk::setLatestConfig(std::optional<VorlaneConfiguration> config) {
  setLatestConfig(config ? std::make_shared<const VorlaneConfiguration>(std::move(*config)) : nullptr);
}

}  // namespace vorlane
