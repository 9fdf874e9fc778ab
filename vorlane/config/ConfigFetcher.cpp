#include "vorlane/config/ConfigFetcher.h"

#include <utility>

#include "platform/Services.h"
#include "platform/clock/WallClock.h"
#include "platform/net/Url.h"
#include "platform/store/KeyValueStore.h"
#include "platform/text/UnicodeText.h"
#include "vorlane/config/CodingRule.h"

namespace vorlane {

namespace {

std::shared_ptr<const VorlaneConfiguration> sharedOrNull(std::optional<VorlaneConfiguration> config) {
  if (!config) return nullptr;
  return std::make_shared<const VorlaneConfiguration>(std::move(*config));
}

}  // namespace

ConfigFetcher& ConfigFetcher::shared() {
  // Never destroyed: completions may still reach it while the process exits.
  static ConfigFetcher* const instance = new ConfigFetcher();
  return *instance;
}

std::shared_ptr<const VorlaneConfiguration> ConfigFetcher::config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

void ConfigFetcher::setConfig(std::shared_ptr<const VorlaneConfiguration> config) {
  {
    std::lock_guard lock(mutex_);
    config_.swap(config);
  }
  // The previous configuration is released here, outside the lock.
}

void ConfigFetcher::setConfig(std::optional<VorlaneConfiguration> config) {
  setConfig(sharedOrNull(std::move(config)));
}

std::optional<VorlaneConfiguration> ConfigFetcher::getConfig() {
  auto bytes = platform::Services::keyValueStore()->bytes(configKey);
  if (!bytes) return std::nullopt;
  auto decoded = coding::decodeConfiguration(std::move(*bytes));
  if (!decoded) return std::nullopt;  // left where it is; the next download overwrites it
  return std::move(decoded).value();
}

void ConfigFetcher::fetchConfig(const std::string& bundleName, const std::string& url, bool forceRefresh,
                                Completion completion) {
  if (!completion) completion = [](platform::Result<std::shared_ptr<const VorlaneConfiguration>>) {};
  const double now = platform::Services::wallClock()->now();
  auto store = platform::Services::keyValueStore();
  const double savedAt = store->doubleValue(timestampKey);
  // The stored copy is decoded only where it decides something: as the answer while it
  // is fresh, and for the 30-day rule, which removes only a copy that decodes. Between
  // the two, and with `forceRefresh`, it is only the fallback after a transport error,
  // which reads it again then.
  if (!forceRefresh) {
    const double age = now - savedAt;
    if (age > cacheDuration) {
      if (getConfig()) {
        store->remove(configKey);
        store->remove(timestampKey);
      }
    } else if (age < updateInterval) {
      if (auto stored = sharedOrNull(getConfig())) {
        setConfig(stored);
        completion(std::move(stored));
        return;
      }
    }
  }
  // The URL takes any text: one that leaves the path it names, or that the parser refuses
  // otherwise, fails here as the default client fails it, whatever client is installed.
  if (const auto parsed = platform::HttpUrl::parse(url); parsed.refusal()) {
    platform::HttpResult refused;
    refused.error = platform::unusableUrlError(url, *parsed.refusal());
    finishDownload(bundleName, std::move(refused), completion);
    return;
  }
  platform::Services::httpClient()->get(
      url, [this, bundleName, completion = std::move(completion)](platform::HttpResult result) {
        finishDownload(bundleName, std::move(result), completion);
      });
}

void ConfigFetcher::finishDownload(const std::string& bundleName, platform::HttpResult result,
                                   const Completion& completion) {
  if (result.error) {
    if (auto stored = sharedOrNull(getConfig())) {
      setConfig(stored);
      completion(std::move(stored));
    } else {
      completion(std::move(*result.error));
    }
    return;
  }
  if (!result.body) {
    completion(platform::Error{"ConfigFetcher", 1, "Empty response", {}});
    return;
  }
  // The status is not looked at: a document that decodes is accepted whatever it is.
  auto decoded = coding::decodeConfiguration(std::move(*result.body));
  if (!decoded) {
    completion(decoded.error());
    return;
  }
  auto filtered = std::make_shared<const VorlaneConfiguration>(
      filterConfigForIOS(std::move(decoded).value(), bundleName));
  saveConfig(filtered);
  completion(std::move(filtered));
}

VorlaneConfiguration ConfigFetcher::filterConfigForIOS(VorlaneConfiguration config, const std::string& bundleName) {
  const std::string needle = "/ios/" + bundleName;
  // Kept slots are moved, not copied; their order stays.
  std::erase_if(config.slots(), [&](const VorlaneAdSlot& slot) {
    return !platform::text::containsCanonically(slot.adUnitPath().path(), needle);
  });
  return config;
}

void ConfigFetcher::saveConfig(const std::shared_ptr<const VorlaneConfiguration>& config) {
  if (auto bytes = config->encode()) {
    // One step, so no reader or crash finds the copy with another save's time stamp.
    platform::Services::keyValueStore()->writeTogether([&](platform::KeyValueStore::Batch& batch) {
      batch.setBytes(configKey, bytes.value());
      batch.setDouble(timestampKey, platform::Services::wallClock()->now());
    });
  }
  setConfig(config);
}

}  // namespace vorlane
