#include "vorlane/config/ConfigFetcher.h"

#include <utility>

#include "platform/Services.h"
#include "platform/clock/WallClock.h"
#include "platform/store/KeyValueStore.h"
#include "platform/text/UnicodeText.h"

namespace vorlane {

ConfigFetcher& ConfigFetcher::shared() {
  // Never destroyed: completions may still reach it while the process exits.
  static ConfigFetcher* const instance = new ConfigFetcher();
  return *instance;
}

std::optional<VorlaneConfiguration> ConfigFetcher::config() const {
  std::shared_ptr<const VorlaneConfiguration> current;
  {
    std::lock_guard lock(mutex_);
    current = config_;
  }
  if (!current) return std::nullopt;
  return *current;
}

void ConfigFetcher::setConfig(std::optional<VorlaneConfiguration> config) {
  std::shared_ptr<const VorlaneConfiguration> next;
  if (config) next = std::make_shared<const VorlaneConfiguration>(std::move(*config));
  {
    std::lock_guard lock(mutex_);
    config_.swap(next);
  }
  // The previous configuration is released here, outside the lock.
}

std::optional<VorlaneConfiguration> ConfigFetcher::getConfig() {
  auto bytes = platform::Services::keyValueStore()->bytes(configKey);
  if (!bytes) return std::nullopt;
  auto decoded = VorlaneConfiguration::decode(*bytes);
  if (!decoded) return std::nullopt;  // left where it is; the next download overwrites it
  return std::move(decoded).value();
}

void ConfigFetcher::fetchConfig(const std::string& bundleName, const std::string& url, bool forceRefresh,
                                Completion completion) {
  if (!completion) completion = [](platform::Result<VorlaneConfiguration>) {};
  const double now = platform::Services::wallClock()->now();
  auto store = platform::Services::keyValueStore();
  const double savedAt = store->doubleValue(timestampKey);
  if (auto stored = getConfig(); stored && !forceRefresh) {
    const double age = now - savedAt;
    if (age > cacheDuration) {
      store->remove(configKey);
      store->remove(timestampKey);
    } else if (age < updateInterval) {
      setConfig(*stored);
      completion(std::move(*stored));
      return;
    }
    // Otherwise (an age in between, or NaN) the stored copy stays as the fallback.
  }
  platform::Services::httpClient()->get(
      url, [this, bundleName, completion = std::move(completion)](platform::HttpResult result) {
        finishDownload(bundleName, std::move(result), completion);
      });
}

void ConfigFetcher::finishDownload(const std::string& bundleName, platform::HttpResult result,
                                   const Completion& completion) {
  if (result.error) {
    if (auto stored = getConfig()) {
      setConfig(*stored);
      completion(std::move(*stored));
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
  auto decoded = VorlaneConfiguration::decode(*result.body);
  if (!decoded) {
    completion(decoded.error());
    return;
  }
  auto filtered = filterConfigForIOS(decoded.value(), bundleName);
  saveConfig(filtered);
  completion(std::move(filtered));
}

VorlaneConfiguration ConfigFetcher::filterConfigForIOS(const VorlaneConfiguration& config,
                                                       const std::string& bundleName) {
  const std::string needle = "/ios/" + bundleName;
  std::vector<VorlaneAdSlot> kept;
  for (const auto& slot : config.slots())
    if (platform::text::containsCanonically(slot.adUnitPath().path(), needle)) kept.push_back(slot);
  return VorlaneConfiguration(config.enabled(), std::move(kept), config.sdks());
}

void ConfigFetcher::saveConfig(const VorlaneConfiguration& config) {
  if (auto bytes = config.encode()) {
    // One step, so no reader or crash finds the copy with another save's time stamp.
    platform::Services::keyValueStore()->writeTogether([&](platform::KeyValueStore::Batch& batch) {
      batch.setBytes(configKey, bytes.value());
      batch.setDouble(timestampKey, platform::Services::wallClock()->now());
    });
  }
  setConfig(config);
}

}  // namespace vorlane
