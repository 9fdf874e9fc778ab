#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Result.h"
#include "platform/net/HttpClient.h"
#include "vorlane/config/VorlaneConfiguration.h"

namespace vorlane {

// Obtains the publisher's configuration document for this app, keeps only the app's ad
// slots, caches the result across launches in the app's key-value store, and holds the
// configuration last accepted.
//
// The clock, the store and the HTTP client are those of platform::Services at the moment
// of each call. The fetcher writes no log lines: every outcome goes to the completion.
class ConfigFetcher {
 public:
  // The configuration is shared, never copied: the fetcher's `config`, the facade and the
  // adapters all hold this one.
  using Completion = std::function<void(platform::Result<std::shared_ptr<const VorlaneConfiguration>>)>;

  // The process-wide instance, made on first use and never destroyed.
  static ConfigFetcher& shared();

  virtual ~ConfigFetcher() = default;
  ConfigFetcher(const ConfigFetcher&) = delete;
  ConfigFetcher& operator=(const ConfigFetcher&) = delete;

  // The configuration last accepted; null until the first one. Safe from any thread,
  // never waits for a fetch, and always gives a whole configuration, which the library
  // never changes. Its slots' sizes are shared objects with setters of their own: an app
  // that changes one must not do so while another thread may read it.
  virtual std::shared_ptr<const VorlaneConfiguration> config() const;
  virtual void setConfig(std::shared_ptr<const VorlaneConfiguration> config);
  // For an app that writes a configuration of its own: taken over as the shared one.
  void setConfig(std::optional<VorlaneConfiguration> config);

  // The stored copy decoded; none when nothing is stored or it no longer decodes.
  virtual std::optional<VorlaneConfiguration> getConfig();

  // Answers with the stored copy, on the calling thread before returning, while it is
  // younger than 300 seconds (unless `forceRefresh`). Otherwise downloads `url` and
  // completes on the HTTP client's callback queue: the document filtered to the slots
  // whose ad unit path contains "/ios/" + `bundleName` (then stored and accepted); on a
  // transport error the stored copy if one remains, else the error; an answer without a
  // body or one that does not decode is a failure and changes nothing. A stored copy
  // older than 30 days is removed first if it still decodes (never when `forceRefresh`).
  // A `url` that HttpUrl refuses (one with a dot segment in its path among them) reaches
  // no HTTP client: it is that transport error at once, on the calling thread, with the
  // error the default client gives it (platform::unusableUrlError).
  // The completion runs exactly once; a success never carries null.
  //
  // Memory, resident, for a document of 1 to 16 MiB: a first launch peaks under 8 times
  // the document until it is saved (under 5 times from 8 MiB up), and under 10 times when
  // the saved copy is then read back while the configuration is held. A body that never
  // ends stops at the HTTP client's cap, at about 1.1 times the cap (bench/download_memory).
  virtual void fetchConfig(const std::string& bundleName, const std::string& url, bool forceRefresh,
                           Completion completion);
  // The same without forcing a refresh.
  void fetchConfig(const std::string& bundleName, const std::string& url, Completion completion) {
    fetchConfig(bundleName, url, false, std::move(completion));
  }

 private:
  ConfigFetcher() = default;

  virtual VorlaneConfiguration filterConfigForIOS(VorlaneConfiguration config, const std::string& bundleName);
  // Stores the configuration with the time of the save (nothing when it cannot be
  // encoded), and accepts it either way.
  virtual void saveConfig(const std::shared_ptr<const VorlaneConfiguration>& config);

  void finishDownload(const std::string& bundleName, platform::HttpResult result, const Completion& completion);

  static constexpr const char* configKey = "cached_config";
  static constexpr const char* timestampKey = "cached_config_timestamp";
  static constexpr double cacheDuration = 2592000;  // 30 days: an older copy is removed
  static constexpr double updateInterval = 300;     // a younger copy is used without a download

  mutable std::mutex mutex_;
  // Replaced whole on every write, so a reader's copy is never half of two.
  std::shared_ptr<const VorlaneConfiguration> config_;
};

}  // namespace vorlane
