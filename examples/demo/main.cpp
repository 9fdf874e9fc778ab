// The demo host app: starts the library against a loopback configuration server and a
// loopback Prebid Server, then puts one of each placement on a headless screen and prints
// what happens: log lines (mirrored to standard error), events, the targeting that reached
// the ad-server client and where the banners landed.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/Services.h"
#include "platform/adserver/AdServerBackend.h"
#include "platform/adserver/LocalAdServerBackend.h"
#include "platform/log/SystemLog.h"
#include "platform/runtime/RunLoop.h"
#include "platform/store/SqliteKeyValueStore.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "standins/ConfigServerStandIn.h"
#include "standins/PrebidServerStandIn.h"
#include "vorlane/VorlaneAdvertisingSdk.h"
#include "vorlane/ad/banner/VorlaneBannerAd.h"
#include "vorlane/ad/banner/VorlaneBannerAdView.h"
#include "vorlane/ad/banner/VorlaneBannerAdViewController.h"
#include "vorlane/ad/interstitial/VorlaneInterstitialAd.h"
#include "vorlane/config/ConfigFetcher.h"

namespace {

using namespace vorlane;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kBundleName = "com.vorlane.demo";
constexpr const char* kPublisherCode = "vorlane-demo";
constexpr const char* kAccountId = "vorlane-demo-account";

const char* nameOf(VorlaneAdEvent event) {
  switch (event) {
    case VorlaneAdEvent::AD_LOADED: return "AD_LOADED";
    case VorlaneAdEvent::AD_OPENED: return "AD_OPENED";
    case VorlaneAdEvent::AD_CLOSED: return "AD_CLOSED";
    case VorlaneAdEvent::AD_FAILED_TO_LOAD: return "AD_FAILED_TO_LOAD";
    case VorlaneAdEvent::AD_IMPRESSION: return "AD_IMPRESSION";
    case VorlaneAdEvent::AD_CLICKED: return "AD_CLICKED";
    case VorlaneAdEvent::AD_NOT_FOUND: return "AD_NOT_FOUND";
    case VorlaneAdEvent::DISABLED_ALL: return "DISABLED_ALL";
  }
  // Reached only for a value outside the listed enumerators.
  return "?";
}

// Prints every event it hears, tagged with the placement it listens to.
class PrintingListener : public AdEventListener {
 public:
  explicit PrintingListener(std::string who) : who_(std::move(who)) {}
  // Builds a line such as `event  app: AD_LOADED {key: "text"}`. A value textValue can show is
  // quoted; any other present value prints as "…", and an absent one as "nil".
  void onAdEvent(VorlaneAdEvent event, const std::optional<AdEventData>& data) override {
    std::string text = "event  " + who_ + ": " + nameOf(event);
    if (data) {
      text += " {";
      const char* separator = "";
      for (const auto& [key, value] : *data) {
        auto shown = textValue(*data, key);
        text += separator + key + ": " + (shown ? "\"" + *shown + "\"" : std::string(value.has_value() ? "…" : "nil"));
        separator = ", ";
      }
      text += "}";
    }
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    // count and last are what main's waits test.
    ++count_;
    last_ = event;
  }
  int count() const { return count_; }
  std::optional<VorlaneAdEvent> last() const { return last_; }

 private:
  std::string who_;
  int count_ = 0;
  std::optional<VorlaneAdEvent> last_;
};

std::string describeTargeting(const std::optional<platform::CustomTargeting>& targeting) {
  if (!targeting) return "(no custom targeting)";
  std::string out;
  for (const auto& [key, value] : *targeting) {
    out += "\n         " + key + " = ";
    // A list prints as [a, b]; every other value is read as a single string.
    if (const auto* texts = std::get_if<std::vector<std::string>>(&value)) {
      out += "[";
      for (std::size_t i = 0; i < texts->size(); ++i) out += (i ? ", " : "") + (*texts)[i];
      out += "]";
    } else {
      out += std::get<std::string>(value);
    }
  }
  return out;
}

// The local test-creative backend, printing each request it gets.
class PrintingBackend : public platform::AdServerBackend {
 public:
  void loadBanner(const std::shared_ptr<platform::BannerView>& bannerView,
                  const std::shared_ptr<platform::AdRequest>& request) override {
    // Prints the request first, then hands it to the local backend, which does the actual load.
    std::printf("server banner load for %s, targeting: %s\n", bannerView->adUnitID().value_or("(none)").c_str(),
                describeTargeting(request->customTargeting()).c_str());
    local_.loadBanner(bannerView, request);
  }
  void loadInterstitial(const platform::InterstitialLoad& load) override {
    std::printf("server interstitial load for %s, targeting: %s\n", load.adUnitPath().c_str(),
                describeTargeting(load.request()->customTargeting()).c_str());
    local_.loadInterstitial(load);
  }
  void presentInterstitial(const std::shared_ptr<platform::AdManagerInterstitialAd>& ad,
                           const std::shared_ptr<platform::ViewController>& rootViewController) override {
    local_.presentInterstitial(ad, rootViewController);
  }

 private:
  platform::LocalAdServerBackend local_;
};

void heading(const char* title) { std::printf("\n== %s\n", title); std::fflush(stdout); }

// Reads the whole file as bytes. A file that cannot be opened yields an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Width×height, as a reader expects a size.
std::string widthByHeight(double width, double height) {
  std::ostringstream text;
  // Default stream formatting prints 320 rather than 320.000000, e.g. "320×50".
  text << width << "×" << height;
  return text.str();
}

// Each slot as the library describes it, then its sizes.
void printSlots(const std::vector<VorlaneAdSlot>& slots) {
  for (const auto& slot : slots) {
    std::string sizes;
    // An absent size prints as "nil".
    for (const auto& size : slot.sizes())
      sizes += (sizes.empty() ? "" : ", ") +
               (size ? widthByHeight(static_cast<double>(size->width()), static_cast<double>(size->height())) : "nil");
    std::printf("  %s\n    sizes: %s\n", describe(slot).c_str(), sizes.c_str());
  }
}

void printSections(const VorlaneSdksConfig& sdks) {
  if (const auto& p = sdks.prebid())
    std::printf("  prebid: enabled %s, account %s, server %s\n", p->enabled() ? "true" : "false",
                p->accountId().c_str(), p->prebidServerHost().c_str());
  if (const auto& m = sdks.meta()) std::printf("  meta: enabled %s\n", m->enabled() ? "true" : "false");
  if (const auto& i = sdks.inMobi()) std::printf("  inMobi: enabled %s\n", i->enabled() ? "true" : "false");
}

// Runs the loop until done returns true or ten seconds pass. Main ignores the result, so the demo
// carries on after a timeout.
bool waitFor(platform::RunLoop& loop, const std::function<bool()>& done, const char* what) {
  if (loop.runUntil(done, 10s)) return true;
  std::printf("!! gave up waiting for %s\n", what);
  return false;
}

}  // namespace

int main() {
  // One line at a time, so printed lines and log lines (standard error) keep their order.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The host's main thread, log and stores.
  auto loop = std::make_shared<platform::RunLoop>();
  platform::Services::setMainThread(loop);
  platform::Services::setSystemLog(std::make_shared<platform::StderrMirrorLog>());
  platform::Services::setAdServerBackend(std::make_shared<PrintingBackend>());
  // A directory per process id, so two demos never share a store; it is removed at the end.
  const fs::path home = fs::temp_directory_path() / ("vorlane-demo-" + std::to_string(::getpid()));
  fs::create_directories(home);
  platform::Services::setKeyValueStore(std::make_shared<platform::SqliteKeyValueStore>((home / "store.sqlite3").string()));

  heading("The bundled configuration document");
  // VORLANE_DEMO_DIR comes from the build.
  std::string document = readFile(fs::path(VORLANE_DEMO_DIR) / "app-config.json");
  auto sample = VorlaneConfiguration::decode(document);
  if (!sample.ok()) {
    std::printf("cannot read the sample document: %s\n", sample.error().description().c_str());
    return 1;
  }
  std::printf("enabled: %s, %zu slots:\n", sample.value().enabled() ? "true" : "false", sample.value().slots().size());
  printSlots(sample.value().slots());
  std::printf("sections:\n");
  printSections(sample.value().sdks());
  // Encoding the decoded sample shows what the library keeps of the document.
  std::printf("written back (unknown keys gone):\n  %s\n", sample.value().encode().value().c_str());

  heading("Start-up against the loopback configuration server and Prebid Server");
  standins::PrebidServerStandIn prebid;
  if (!prebid.start()) {
    std::printf("cannot start the Prebid Server stand-in\n");
    return 1;
  }
  prebid.addAccount(kAccountId);
  // Each slot with prebid parameters gets a stored impression that bids 0.84 and 1.37 from two
  // bidders.
  for (const auto& slot : sample.value().slots()) {
    if (const auto& params = slot.sdk().prebid())
      prebid.setStoredImpression(params->storedImpressionPath(), {{"appnexus", 0.84}, {"rubicon", 1.37}});
  }
  const std::string placeholder = "http://127.0.0.1:0/openrtb2/auction";
  // Only the first occurrence is replaced. The document must contain the placeholder; otherwise
  // find returns npos and replace throws std::out_of_range.
  document.replace(document.find(placeholder), placeholder.size(), prebid.auctionUrl());
  standins::ConfigServerStandIn configServer;
  // The served text is the patched document, not the sample decoded above.
  configServer.setDocument(kPublisherCode, document);

  auto& sdk = VorlaneAdvertisingSdk::instance();
  auto appListener = std::make_shared<PrintingListener>("app");
  sdk.setAdEventListener(appListener);
  sdk.setConfigurationOrigin(configServer.origin());
  sdk.initialize(kBundleName, kPublisherCode);
  // Start-up counts as finished once an adapter is in sdks(). The drain then runs whatever
  // start-up left queued.
  waitFor(*loop, [&] { return !sdk.sdks().empty(); }, "the bidding adapter to start");
  loop->drain();
  std::printf("latestConfig: %s; this app's slots:\n", sdk.latestConfig() ? "set" : "none");
  printSlots(sdk.getAvailableAdSlots());
  std::printf("started adapters: %zu\n", sdk.sdks().size());

  // A screen with a safe area, as a phone has.
  auto window = platform::Window::create(platform::Screen::main()->bounds());
  // Insets of 47 at the top and 34 at the bottom.
  window->setSafeAreaInsets({47, 0, 34, 0});
  auto root = platform::ViewController::create();
  window->setRootViewController(root);
  window->makeKeyAndVisible();

  heading("Container banner, looked up by ad unit path");
  auto banner = VorlaneBannerAd::create(std::string("/21775744923/ios/com.vorlane.demo/banner_top"));
  // The container spans the whole screen area; the printout shows where the banner landed inside
  // it.
  banner->setFrame({{0, 0}, {390, 797}});
  root->view()->addSubview(banner);
  auto bannerListener = std::make_shared<PrintingListener>("VorlaneBannerAd");
  banner->setAdEventListener(bannerListener);
  banner->loadAd();
  waitFor(*loop, [&] { return banner->isLoaded(); }, "the container banner");
  loop->drain();
  window->layoutIfNeeded();
  std::printf("banner landed at %s in the window\n",
              platform::describe(banner->adView()->convert(banner->adView()->bounds(), nullptr)).c_str());

  heading("Interstitial, looked up by position");
  auto interstitial = VorlaneInterstitialAd::create("interstitial");
  auto interstitialListener = std::make_shared<PrintingListener>("VorlaneInterstitialAd");
  interstitial->setAdEventListener(interstitialListener);
  interstitial->loadAd();
  waitFor(*loop, [&] { return interstitial->isLoaded(); }, "the interstitial");
  interstitial->show(root);
  // The load's event is the first of the two, so this waits for at least one event after it.
  waitFor(*loop, [&] { return interstitialListener->count() >= 2; }, "the interstitial on screen");
  std::printf("the user closes the interstitial\n");
  // Dismisses whatever interstitial is on screen, in place of a user tap.
  if (auto onScreen = platform::AdManagerInterstitialAd::presentedAd()) onScreen->dismiss();
  waitFor(*loop, [&] { return interstitialListener->last() == VorlaneAdEvent::AD_CLOSED; }, "the dismissal");

  heading("Banner view controller, looked up by position");
  // Created with neither unit nor size; the position set next is what the lookup uses.
  auto controller = VorlaneBannerAdViewController::create(std::nullopt, std::nullopt);
  controller->setPosition(std::string("bottom"));
  auto controllerListener = std::make_shared<PrintingListener>("VorlaneBannerAdViewController");
  controller->setAdEventListener(controllerListener);
  controller->setOnLoadedAdSizeChanged([](platform::AdSize size) {
    std::printf("size   VorlaneBannerAdViewController: %s\n", widthByHeight(size.size.width, size.size.height).c_str());
  });
  root->view()->addSubview(controller->view());
  controller->loadAd();
  waitFor(*loop, [&] { return controller->isLoaded(); }, "the banner view controller");
  loop->drain();

  heading("Self-contained banner view, looked up by position");
  auto bannerView = VorlaneBannerAdView::create({{0, 400}, {390, 250}});
  bannerView->setPosition(std::string("inline"));
  auto bannerViewListener = std::make_shared<PrintingListener>("VorlaneBannerAdView");
  bannerView->setAdEventListener(bannerViewListener);
  bannerView->setOnLoadedAdSizeChanged([](platform::AdSize size) {
    std::printf("size   VorlaneBannerAdView: %s\n", widthByHeight(size.size.width, size.size.height).c_str());
  });
  bannerView->loadAd();  // not in a window yet: refused
  root->view()->addSubview(bannerView);
  // Loads again now that the view is in the window.
  bannerView->loadAd();
  waitFor(*loop, [&] { return bannerView->isLoaded(); }, "the self-contained banner view");
  loop->drain();

  heading("Done");
  std::printf("events heard: app %d, container banner %d, interstitial %d, view controller %d, banner view %d\n",
              appListener->count(), bannerListener->count(), interstitialListener->count(),
              controllerListener->count(), bannerViewListener->count());
  // The HTTP client goes first: its kept-alive connections close, so the stand-ins stop
  // at once instead of waiting for them to idle out.
  platform::Services::setHttpClient(nullptr);
  // A failed removal is ignored and does not change the exit status.
  std::error_code ignored;
  fs::remove_all(home, ignored);
  return 0;
}
