/*
 * Drives a banner load for the controller. loadAd() checks the position, marks the load as started
 * and finds the slot in the configuration snapshot held now. setupAdView() adds the banner view
 * built in viewDidLoad() and configures it from the slot. enrichAdRequest() then hands a plan to
 * the shared enrichment, whose load step puts the finished request into whatever banner view
 * adView holds at that moment. Outcomes reach the listener as events carrying positionData(), and
 * the banner-view callbacks also move isLoading and isLoaded.
 */
#include "vorlane/ad/banner/VorlaneBannerAdViewController.h"

#include <utility>
#include <vector>

#include "platform/Services.h"
#include "platform/adserver/AdRequest.h"
#include "platform/runtime/MainThread.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/LayoutConstraint.h"
#include "vorlane/config/ConfigFetcher.h"
#include "vorlane/sdk/prebid/PrebidSdk.h"
#include "platform/text/QuotedText.h"
#include "vorlane/util/VorlaneLog.h"

namespace vorlane {

namespace {

// Sent as the "error" of AD_FAILED_TO_LOAD when a load finds no banner view, in the place where a
// client failure puts its own description.
constexpr const char* kNoBannerViewDescription = "No banner view to load the ad into";

}  // namespace

// The constructors are protected, so the controller is built with new here rather than through
// make_shared.
std::shared_ptr<VorlaneBannerAdViewController> VorlaneBannerAdViewController::create(
    std::optional<std::string> nibName, std::optional<platform::Bundle> bundle) {
  return std::shared_ptr<VorlaneBannerAdViewController>(
      new VorlaneBannerAdViewController(std::move(nibName), std::move(bundle)));
}

std::shared_ptr<VorlaneBannerAdViewController> VorlaneBannerAdViewController::create(const platform::Coder& coder) {
  return keepIfDecoded(std::shared_ptr<VorlaneBannerAdViewController>(new VorlaneBannerAdViewController(coder)));
}

// Works only on a controller owned by a shared_ptr, as both create() overloads make it; the banner
// view's delegate and root controller and the enrichment's load step all get this pointer.
std::shared_ptr<VorlaneBannerAdViewController> VorlaneBannerAdViewController::self() {
  return std::static_pointer_cast<VorlaneBannerAdViewController>(shared_from_this());
}

void VorlaneBannerAdViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto hosting = viewIfLoaded();
  // The width passed on is the frame's less the safe-area insets: an 844-point frame with 47-point
  // insets on each side gives 750.
  const auto safeFrame = platform::insetRect(hosting->frame(), hosting->safeAreaInsets());
  const auto adSize = platform::currentOrientationAnchoredAdaptiveBannerAdSize(safeFrame.size.width);
  setAdView(platform::BannerView::create(adSize));
  // The controller must hear the answer to every load it starts, also when the setup stops
  // before it sets the delegate (a slot without sizes).
  adView_->setDelegate(self());
}

void VorlaneBannerAdViewController::loadAd() { loadAd(nullptr); }

void VorlaneBannerAdViewController::loadAd(AdRequestModifier adRequestModifier) {
  // Logged before any check, so even a refused load leaves this line.
  VorlaneLog::i("Loading ad for " + platform::escapedControls(adUnitPath().value_or("")));
  // Without a position the call ends with nothing changed: no flag moves and no event is sent, so
  // the listener never hears of it.
  if (!position()) {
    VorlaneLog::w("position is missing when trying to load banner ad");
    return;
  }
  const std::string position = *this->position();
  VorlaneLog::i("Loading ad for " + platform::escapedControls(position));
  // Nothing checks isLoading first, so a call made during a load starts a second one.
  setIsLoading(true);
  setIsLoaded(false);

  VorlaneLog::i("Before Config fetcher");
  // A snapshot of the shared configuration as held now; it can be null, and findIosSlot gets it as
  // it is.
  const auto config = ConfigFetcher::shared().config();
  VorlaneLog::i("After config fetcher");

  auto slot = findIosSlot(config, position);
  if (!slot) {
    VorlaneLog::w("No ad slot found for position " + platform::escapedControls(position));
    setIsLoading(false);
    // isLoaded is still false from above, so after AD_NOT_FOUND both flags are false.
    send(VorlaneAdEvent::AD_NOT_FOUND, positionData());
    return;
  }
  VorlaneLog::i("Loaded ad slot " + describe(*slot));
  // A false return has already ended the load with AD_FAILED_TO_LOAD. The slot is only moved into
  // the enrichment after setupAdView() has read it.
  if (!setupAdView(*slot)) return;
  enrichAdRequest(std::move(*slot), std::move(adRequestModifier));
}

bool VorlaneBannerAdViewController::setupAdView(const VorlaneAdSlot& vorlaneAdSlot) {
  // Reading the view first loads it, and viewDidLoad() builds the banner view.
  auto hosting = view();
  auto banner = adView_;
  // Null when the app has set adView to nothing.
  if (!banner) {
    endLoadWithoutBannerView();
    return false;
  }
  // Added and raised on every load, before the sizes are checked, so a slot without sizes still
  // puts the banner view on screen.
  hosting->addSubview(banner);
  hosting->bringSubviewToFront(banner);

  const auto& sizes = vorlaneAdSlot.sizes();
  if (sizes.empty()) {
    VorlaneLog::w("adSize is null");
    // With no sizes, the banner view keeps the size, ad unit id and valid sizes it already had,
    // and the load goes on with the delegate set in viewDidLoad().
    return true;
  }
  // The first size sets the banner's size and frame, and every size, the first included, is
  // accepted. For 320x50 and 300x250 the frame is {0,0,320,50} and both sizes are valid.
  const auto adSize = sizes.front()->toAdSize();
  banner->setAdSize(adSize);
  banner->setFrame({{0, 0}, adSize.size});
  banner->setAdUnitID(vorlaneAdSlot.adUnitPath().path());
  std::vector<platform::AdSizeValue> accepted;
  accepted.reserve(sizes.size());
  for (const auto& size : sizes) accepted.push_back(platform::valueFromAdSize(size->toAdSize()));
  banner->setValidAdSizes(std::move(accepted));
  banner->setDelegate(self());
  banner->setRootViewController(self());
  banner->setTranslatesAutoresizingMaskIntoConstraints(false);
  using platform::LayoutAttribute;
  using platform::LayoutConstraint;
  using platform::LayoutRelation;
  // The view's own bottom edge, not its safe area; constraints of earlier loads stay.
  hosting->addConstraints({
      LayoutConstraint::create(banner, LayoutAttribute::Bottom, LayoutRelation::Equal, hosting,
                               LayoutAttribute::Bottom, 1, 0),
      LayoutConstraint::create(banner, LayoutAttribute::CenterX, LayoutRelation::Equal, hosting,
                               LayoutAttribute::CenterX, 1, 0),
  });
  loadViewIfNeeded();
  return true;
}

void VorlaneBannerAdViewController::enrichAdRequest(VorlaneAdSlot adSlot, AdRequestModifier adRequestModifier) {
  auto controller = self();  // the task keeps the controller until the request is loaded
  EnrichmentPlan<platform::AdRequest> plan;
  // Every step is posted to the main thread, where adView_ and the banner view are touched.
  plan.stepExecutor = postingTo(platform::Services::mainThread());
  // Reads adView when called, not now, so it gives whichever banner view is held at that time.
  plan.bannerForBids = [controller] { return controller->adView_; };
  plan.modifier = std::move(adRequestModifier);
  // The banner view loaded here can differ from the one setupAdView() configured if adView was
  // replaced in between.
  plan.load = [controller](std::shared_ptr<platform::AdRequest> request) {
    auto banner = controller->adView_;
    if (!banner) {
      controller->endLoadWithoutBannerView();
      return;
    }
    banner->load(std::move(request));
  };
  plan.adapters = {PrebidSdk::shared()};
  vorlane::enrichAdRequest(std::move(adSlot), std::move(plan));
}

// Reached from the setup and from the load step. isLoaded is left as loadAd() set it, which is
// false.
void VorlaneBannerAdViewController::endLoadWithoutBannerView() {
  VorlaneLog::w("adView is missing when trying to load banner ad");
  setIsLoading(false);
  auto data = positionData();
  data["error"] = std::string(kNoBannerViewDescription);
  send(VorlaneAdEvent::AD_FAILED_TO_LOAD, std::move(data));
}

void VorlaneBannerAdViewController::bannerViewDidReceiveAd(platform::BannerView& bannerView) {
  // The flags move before the event, so a listener sees isLoaded true and isLoading false.
  setIsLoaded(true);
  setIsLoading(false);
  auto banner = std::static_pointer_cast<platform::BannerView>(bannerView.shared_from_this());
  // The banner view that answered, which need not be the one adView holds now, is added to the
  // view again.
  view()->addSubview(banner);
  send(VorlaneAdEvent::AD_LOADED, positionData());
  // AD_LOADED reaches the listener before the loaded size is reported.
  reportLoadedAdSize(bannerView.adSize());
  VorlaneLog::i("VorlaneBannerAd: Ad loaded successfully");
}

void VorlaneBannerAdViewController::bannerViewDidFailToReceiveAdWithError(platform::BannerView&,
                                                                          const platform::Error& error) {
  // isLoaded stays false from loadAd(); the client's description becomes the event's "error".
  setIsLoading(false);
  auto data = positionData();
  data["error"] = error.localizedDescription;
  send(VorlaneAdEvent::AD_FAILED_TO_LOAD, std::move(data));
  VorlaneLog::i("VorlaneBannerAd: Ad failed to load with error: " + platform::escapedControls(error.localizedDescription));
}

void VorlaneBannerAdViewController::bannerViewDidRecordImpression(platform::BannerView&) {
  send(VorlaneAdEvent::AD_IMPRESSION, positionData());
  VorlaneLog::i("VorlaneBannerAd: Ad impression recorded");
}

// Presenting and about to dismiss are only logged; the listener hears AD_CLOSED only once the
// screen is dismissed.
void VorlaneBannerAdViewController::bannerViewWillPresentScreen(platform::BannerView&) {
  VorlaneLog::i("VorlaneBannerAd: Ad will present screen");
}

void VorlaneBannerAdViewController::bannerViewWillDismissScreen(platform::BannerView&) {
  VorlaneLog::i("VorlaneBannerAd: Ad will dismiss screen");
}

void VorlaneBannerAdViewController::bannerViewDidDismissScreen(platform::BannerView&) {
  send(VorlaneAdEvent::AD_CLOSED, positionData());
  VorlaneLog::i("VorlaneBannerAd: Ad did dismiss screen");
}

void VorlaneBannerAdViewController::bannerViewDidRecordClick(platform::BannerView&) {
  send(VorlaneAdEvent::AD_CLICKED, positionData());
  VorlaneLog::i("VorlaneBannerAd: Ad recorded click");
}

}  // namespace vorlane
