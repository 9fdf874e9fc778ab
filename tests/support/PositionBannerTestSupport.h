#pragma once

#include <any>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Services.h"
#include "platform/runtime/BackgroundPool.h"
#include "platform/runtime/MainThread.h"
#include "vorlane/config/ConfigFetcher.h"
#include "vorlane/config/VorlaneConfiguration.h"
#include "vorlane/listener/AdEventListener.h"
#include "tests/support/Configurations.h"
#include "tests/support/ScriptedAdServerBackend.h"
#include "tests/support/ScriptedBiddingClient.h"
#include "tests/support/TestServices.h"

// For the tests of the banners looked up by position: the view controller and the
// self-contained view.
namespace vorlane::testing {

// One event as the listener got it; a key with no value maps to none.
struct ReceivedEvent {
  VorlaneAdEvent event;
  std::map<std::string, std::optional<std::string>> data;
  friend bool operator==(const ReceivedEvent&, const ReceivedEvent&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const ReceivedEvent& e) {
  out << "event " << static_cast<int>(e.event) << " {";
  for (const auto& [key, value] : e.data) out << key << ": " << (value ? "\"" + *value + "\"" : "(no value)") << ", ";
  return out << "}";
}

class RecordingListener : public AdEventListener {
 public:
  void onAdEvent(VorlaneAdEvent event, const std::optional<AdEventData>& data) override {
    ReceivedEvent received{event, {}};
    if (!data) {
      // Every event of these placements carries a map; flag one without.
      received.data["(no map)"] = std::nullopt;
    } else {
      for (const auto& [key, value] : *data) {
        if (!value.has_value())
          received.data[key] = std::nullopt;
        else if (const auto* text = std::any_cast<std::string>(&value))
          received.data[key] = *text;
        else
          received.data[key] = "(not a text)";
      }
    }
    events.push_back(std::move(received));
    if (onEvent) onEvent(event);
  }

  std::vector<ReceivedEvent> events;
  std::function<void(VorlaneAdEvent)> onEvent;
};

// A slot of a configuration document: sizes as {width, height}, bidding parameters only
// when a stored-impression id is given.
inline std::string slotJson(const std::string& path, const std::string& position,
                            const std::vector<std::pair<int, int>>& sizes = {{320, 50}},
                            std::optional<std::string> storedImpressionPath = std::nullopt) {
  std::string sizesJson;
  for (auto [width, height] : sizes) {
    if (!sizesJson.empty()) sizesJson += ",";
    sizesJson += R"({"height":)" + std::to_string(height) + R"(,"width":)" + std::to_string(width) + "}";
  }
  const std::string sdk =
      storedImpressionPath ? R"({"prebid":{"storedImpressionPath":")" + *storedImpressionPath + R"("}})" : "{}";
  return R"({"adUnitPath":{"path":")" + path + R"(","adUnit":{"position":")" + position + R"("}},"sizes":[)" +
         sizesJson + R"(],"sdk":)" + sdk + "}";
}

// Slot lookups by position among the "ios" slots, the same for both placements. Every
// case looks for "top" unless it says otherwise.
struct LookupCase {
  const char* name;
  std::optional<std::vector<std::string>> slots;  // none: no configuration held
  std::string position;
  std::optional<std::size_t> found;  // the index of the slot found
};

inline std::vector<LookupCase> lookupCases() {
  return {
      {"no configuration held", std::nullopt, "top", std::nullopt},
      {"no slot has the position", std::vector{slotJson("/1234/ios/home", "bottom")}, "top", std::nullopt},
      {"position matches, path without ios", std::vector{slotJson("/1234/android/home", "top")}, "top", std::nullopt},
      {"IOS in capitals qualifies", std::vector{slotJson("/1234/IOS/home", "top")}, "top", 0},
      {"ios inside a word qualifies", std::vector{slotJson("/1234/studios/home", "top")}, "top", 0},
      {"letter case of the position counts", std::vector{slotJson("/1234/ios/home", "Top")}, "top", std::nullopt},
      {"canonically equal positions match", std::vector{slotJson("/1234/ios/home", "cafe\u0301")}, "caf\u00e9", 0},
      {"the first of two qualifying slots",
       std::vector{slotJson("/1234/ios/first", "top"), slotJson("/1234/ios/second", "top")}, "top", 0},
      {"a slot without ios is passed over",
       std::vector{slotJson("/1234/web/first", "top"), slotJson("/1234/ios/second", "top")}, "top", 1},
  };
}


// Runs every task on a worker and then wakes the main thread, so a test waiting on its run
// loop for something a worker did (a bid request reaching the bidding client) sees it.
class WakingPool : public platform::BackgroundPool {
 public:
  void post(platform::Task task) override {
    auto mainThread = platform::Services::mainThread();
    workers_.post([task = std::move(task), mainThread] {
      task();
      mainThread->post([] {});
    });
  }

 private:
  platform::ThreadPool workers_{2};
};

// The test's own main loop, log and clock; a scripted ad-server backend and bidding client;
// no configuration. Everything is put back afterwards.
class PositionBannerTest : public ::testing::Test {
 protected:
  PositionBannerTest() {
    platform::Services::setAdServerBackend(backend);
    platform::Services::setBiddingClient(biddingClient);
    ConfigFetcher::shared().setConfig(std::nullopt);
  }
  ~PositionBannerTest() override {
    services.mainLoop->drain();
    ConfigFetcher::shared().setConfig(std::nullopt);
    platform::Services::setAdServerBackend(nullptr);
    platform::Services::setBiddingClient(nullptr);
  }

  void useSlots(const std::vector<std::string>& slots) { ConfigFetcher::shared().setConfig(configurationOf(slots)); }
  // Holds the case's configuration (or none) and forgets the lines and events so far.
  void prepare(const LookupCase& c) {
    if (c.slots)
      useSlots(*c.slots);
    else
      ConfigFetcher::shared().setConfig(std::nullopt);
    services.log->clear();
    listener->events.clear();
  }
  // The slot that the case finds.
  VorlaneAdSlot foundSlot(const LookupCase& c) const { return ConfigFetcher::shared().config()->slots().at(*c.found); }
  std::vector<std::string> lines() const { return services.log->lines(); }

  TestServices services;
  std::shared_ptr<ScriptedAdServerBackend> backend = std::make_shared<ScriptedAdServerBackend>();
  std::shared_ptr<ScriptedBiddingClient> biddingClient = std::make_shared<ScriptedBiddingClient>();
  std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
};

inline std::string info(const std::string& message) { return "vorlane [INFO] " + message; }
inline std::string warning(const std::string& message) { return "vorlane [WARNING] " + message; }

}  // namespace vorlane::testing
