#pragma once

// Stand-ins the benchmarks share: a log that writes nothing, and a bidding client whose
// settings go nowhere, so that a benchmark's own client only says how it starts and bids.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bidding/BiddingClient.h"
#include "platform/log/SystemLog.h"

namespace vorlane::bench {

class SilentLog : public platform::SystemLog {
 public:
  void write(platform::LogLevel, std::string_view) override {}
};

class SettingsIgnoringBiddingClient : public platform::BiddingClient {
 public:
  void setAccountId(std::string) override {}
  void addCustomHeader(std::string, std::string) override {}
  void setTimeout(std::chrono::milliseconds) override {}
  void setStatusCheckEnabled(bool) override {}
  void setStatusEndpoint(std::optional<std::string>) override {}
  void setAppBundle(std::string) override {}
  platform::BiddingSettings settings() const override { return {}; }
};

}  // namespace vorlane::bench
