// Starts the library against an origin where nothing answers and waits for its failure
// line: the facade, the configuration reader, the HTTP client and the threads all linked
// and ran.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Services.h"
#include "platform/log/SystemLog.h"
#include "platform/store/InMemoryKeyValueStore.h"
#include "vorlane/VorlaneAdvertisingSdk.h"

namespace {

class WaitingLog : public vorlane::platform::SystemLog {
 public:
  void write(vorlane::platform::LogLevel, std::string_view line) override {
    std::lock_guard lock(mutex_);
    std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
    if (line.find("Failed to fetch config") != std::string_view::npos) failed_ = true;
    changed_.notify_all();
  }
  bool waitForFailure() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return failed_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool failed_ = false;
};

}  // namespace

int main() {
  using namespace vorlane;
  auto log = std::make_shared<WaitingLog>();
  platform::Services::setSystemLog(log);
  platform::Services::setKeyValueStore(std::make_shared<platform::InMemoryKeyValueStore>());

  const auto config = VorlaneConfiguration::decode(R"({"enabled": true, "slots": [], "sdks": {}})");
  if (!config.ok()) return std::puts("cannot decode a configuration"), 1;

  auto& sdk = VorlaneAdvertisingSdk::instance();
  sdk.setConfigurationOrigin("http://127.0.0.1:1");
  sdk.initialize("com.example.consumer", "consumer");
  if (!log->waitForFailure()) return std::puts("no failure line"), 1;
  return sdk.getAvailableAdSlots().empty() ? 0 : 1;
}
