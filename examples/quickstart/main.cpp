// The README's example as a program: starts the library with a main loop of its own, puts
// one banner into a window and runs the loop until the banner's first event. It points the
// library at a loopback configuration server (a stand-in for the publisher's) and keeps its
// store in a scratch folder; an app does neither.

#include <unistd.h>

#include <filesystem>
#include <string>

// README: begin
#include <cstdio>

#include "platform/Services.h"
#include "platform/runtime/RunLoop.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "vorlane/VorlaneAdvertisingSdk.h"
#include "vorlane/ad/banner/VorlaneBannerAd.h"

// Remembers the first event it hears.
class FirstEvent : public vorlane::AdEventListener {
 public:
  void onAdEvent(vorlane::VorlaneAdEvent event, const std::optional<vorlane::AdEventData>&) override {
    if (!event_) event_ = event;
  }
  std::optional<vorlane::VorlaneAdEvent> event() const { return event_; }

 private:
  std::optional<vorlane::VorlaneAdEvent> event_;
};
// README: end

#include "platform/store/SqliteKeyValueStore.h"
#include "standins/ConfigServerStandIn.h"

namespace {

// One banner slot, no bidding: the ad comes from the local test-creative backend.
constexpr const char* kDocument = R"({"enabled": true, "sdks": {},
  "slots": [{"adUnitPath": {"path": "/1234/ios/com.example.app/banner_top", "adUnit": {"position": "top"}},
             "sizes": [{"width": 320, "height": 50}], "sdk": {}}]})";

}  // namespace

int main() {
  namespace fs = std::filesystem;
  vorlane::standins::ConfigServerStandIn configServer;
  configServer.setDocument("publisher-code", kDocument);
  vorlane::VorlaneAdvertisingSdk::instance().setConfigurationOrigin(configServer.origin());
  const fs::path scratch = fs::temp_directory_path() / ("vorlane-quickstart-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  vorlane::platform::Services::setKeyValueStore(
      std::make_shared<vorlane::platform::SqliteKeyValueStore>((scratch / "store.sqlite3").string()));

  // README: begin
  using namespace vorlane;
  // The app's main loop: the library posts every main-thread task to it.
  auto loop = std::make_shared<platform::RunLoop>();
  platform::Services::setMainThread(loop);

  auto& sdk = VorlaneAdvertisingSdk::instance();
  sdk.initialize("com.example.app", "publisher-code");
  loop->runUntil([&] { return sdk.latestConfig() != nullptr; });

  auto window = platform::Window::create(platform::Screen::main()->bounds());
  auto root = platform::ViewController::create();
  window->setRootViewController(root);
  window->makeKeyAndVisible();

  auto banner = VorlaneBannerAd::create("/1234/ios/com.example.app/banner_top");
  root->view()->addSubview(banner);
  auto listener = std::make_shared<FirstEvent>();  // the banner holds it weakly: keep it
  banner->setAdEventListener(listener);
  banner->loadAd();
  loop->runUntil([&] { return listener->event().has_value(); });

  const bool loaded = listener->event() == VorlaneAdEvent::AD_LOADED;
  std::printf("first banner event: %s\n", loaded ? "AD_LOADED" : listener->event() ? "not AD_LOADED" : "none");
  // README: end

  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return loaded ? 0 : 1;
}
