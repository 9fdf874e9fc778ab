/*
 * Implements the banner placement that is its own container view. create() owns the placement
 * through a shared_ptr and makes it the banner view's delegates. loadAd() finds the slot whose
 * path matches, hands the bid enrichment to the main thread and lays out the banner. The delegate
 * callbacks turn the ad-server client's answers into flags, listener events and log lines. A
 * process-wide weak registration names one placement as shared(), and each setup also hands its
 * banner view to that placement.
 */
#include "vorlane/ad/banner/VorlaneBannerAd.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/Services.h"
#include "platform/log/StandardOutput.h"
#include "platform/runtime/WeakRegistration.h"
#include "platform/runtime/MainThread.h"
#include "platform/text/UnicodeText.h"
#include "platform/ui/ViewController.h"
#include "vorlane/config/ConfigFetcher.h"
#include "vorlane/sdk/prebid/PrebidSdk.h"
#include "platform/text/QuotedText.h"
#include "vorlane/util/VorlaneLog.h"

namespace vorlane {

namespace {

// The class-wide registration. The system touches it on the main thread only; the lock is
// for an app that reads it elsewhere.
platform::WeakRegistration<VorlaneBannerAd>& sharedRegistration() {
  // A function-local static is built once, on the first call, in a thread-safe way; because it is
  // made with new and never deleted, it is never destroyed, not even at exit.
  static auto& registration = *new platform::WeakRegistration<VorlaneBannerAd>();
  return registration;
}

}  // namespace

VorlaneBannerAd::VorlaneBannerAd(std::optional<std::string> adUnitPath)
    : View(platform::CGRect{}), adUnitPath_(std::move(adUnitPath)) {}

VorlaneBannerAd::VorlaneBannerAd(const platform::Coder& coder) : View(coder) {}

std::shared_ptr<VorlaneBannerAd> VorlaneBannerAd::create(std::optional<std::string> adUnitPath) {
  std::shared_ptr<VorlaneBannerAd> placement(new VorlaneBannerAd(std::move(adUnitPath)));
  // listenToAdView relies on shared_from_this, which needs an owning shared_ptr, so this wiring
  // cannot be done in the constructor.
  placement->listenToAdView();
  sharedRegistration().setIfNone(placement);
  return placement;
}

std::shared_ptr<VorlaneBannerAd> VorlaneBannerAd::create(const platform::Coder& coder) {
  auto placement = keepIfDecoded(std::shared_ptr<VorlaneBannerAd>(new VorlaneBannerAd(coder)));
  if (placement) placement->listenToAdView();
  return placement;
}

void VorlaneBannerAd::listenToAdView() {
  // The placement must hear the answer to every load it starts, also when the setup stops
  // before it sets these (a slot without sizes).
  auto self = sharedPlacement();
  adView_->setAdSizeDelegate(self);
  adView_->setDelegate(self);
}

std::shared_ptr<VorlaneBannerAd> VorlaneBannerAd::shared() {
  return sharedRegistration().get();
}

void VorlaneBannerAd::setShared(const std::shared_ptr<VorlaneBannerAd>& placement) {
  sharedRegistration().set(placement);
}

void VorlaneBannerAd::setAdView(std::shared_ptr<platform::BannerView> adView) {
  if (adView) adView_ = std::move(adView);
}

std::shared_ptr<VorlaneBannerAd> VorlaneBannerAd::sharedPlacement() {
  // Casts the base's shared_from_this result to this type; it works only for a placement that
  // create() made.
  return std::static_pointer_cast<VorlaneBannerAd>(shared_from_this());
}

void VorlaneBannerAd::loadAd() { loadAd(nullptr); }

void VorlaneBannerAd::loadAd(AdRequestModifier adRequestModifier) {
  VorlaneLog::i("Loading ad for " + platform::escapedControls(adUnitPath_.value_or("")));
  if (!adUnitPath_) {
    VorlaneLog::w("adUnitPath is missing when trying to load banner ad");
    return;
  }
  const std::string adUnitPath = *adUnitPath_;
  VorlaneLog::i("Loading ad for " + platform::escapedControls(adUnitPath));
  isLoading_ = true;
  isLoaded_ = false;

  VorlaneLog::i("Before Config fetcher");
  // config is held until this call returns, so the slot pointer taken into its slot list stays
  // valid even if the fetcher accepts a new configuration meanwhile.
  const auto config = ConfigFetcher::shared().config();
  VorlaneLog::i("After config fetcher");

  const VorlaneAdSlot* slot = nullptr;
  if (config) {
    for (const auto& candidate : config->slots()) {
      // The first match in the configuration's order wins; for example, if two slots share this
      // path, the later one is never used.
      if (platform::text::canonicallyEqual(candidate.adUnitPath().path(), adUnitPath)) {
        slot = &candidate;
        break;
      }
    }
  }
  if (!slot) {
    VorlaneLog::w("No ad slot found for adUnitPath " + platform::escapedControls(adUnitPath));
    // isLoaded_ was already cleared above, so after AD_NOT_FOUND both flags are false.
    isLoading_ = false;
    send(VorlaneAdEvent::AD_NOT_FOUND, AdEventData{{"adUnitPath", adUnitPath}});
    return;
  }

  VorlaneLog::i("Loaded ad slot " + describe(*slot));
  // The enrichment only posts its start, so the setup below is done before it begins.
  enrichAdRequest(*slot, std::move(adRequestModifier));
  setupAdView(*slot);
}

void VorlaneBannerAd::setupAdView(const VorlaneAdSlot& vorlaneAdSlot) {
  auto banner = adView_;
  // The banner is detached before the size check, so a slot with no sizes leaves a banner shown by
  // an earlier load out of the view tree.
  banner->removeFromSuperview();

  const auto& sizes = vorlaneAdSlot.sizes();
  if (sizes.empty()) {
    VorlaneLog::w("adSize is null");
    return;
  }
  // The first size sets the banner's size and frame, and every size is accepted. For example,
  // sizes 300x250 then 320x50 give a 300 by 250 frame at the origin, with both sizes valid.
  const platform::AdSize adSize = sizes.front()->toAdSize();
  banner->setAdSize(adSize);
  banner->setFrame({{0, 0}, adSize.size});
  banner->setAdUnitID(adUnitPath_);

  std::vector<platform::AdSizeValue> validAdSizes;
  validAdSizes.reserve(sizes.size());
  for (const auto& size : sizes) validAdSizes.push_back(platform::valueFromAdSize(size->toAdSize()));
  banner->setValidAdSizes(std::move(validAdSizes));

  auto self = sharedPlacement();
  banner->setAdSizeDelegate(self);
  banner->setDelegate(self);
  banner->setRootViewController(findRootViewController());

  addSubview(banner);
  banner->setTranslatesAutoresizingMaskIntoConstraints(false);
  addConstraints({
      banner->bottomAnchor().constraintEqualTo(safeAreaLayoutGuide()->bottomAnchor()),
      banner->centerXAnchor().constraintEqualTo(centerXAnchor()),
  });

  // The registered placement shows this banner view too from now on.
  if (auto registered = shared()) registered->setAdView(banner);

  // Applies the new constraints now; the bid step it started runs only on a later main-thread
  // turn.
  layoutIfNeeded();
}

std::shared_ptr<platform::ViewController> VorlaneBannerAd::findRootViewController() {
  // Walks up from the placement itself. The result is nullptr when no view controller is on the
  // chain, for example before the placement sits in a controller's view tree.
  for (std::shared_ptr<platform::Responder> responder = shared_from_this(); responder;
       responder = responder->nextResponder()) {
    if (auto controller = std::dynamic_pointer_cast<platform::ViewController>(responder)) return controller;
  }
  return nullptr;
}

void VorlaneBannerAd::enrichAdRequest(VorlaneAdSlot adSlot, AdRequestModifier adRequestModifier) {
  // The closures hold the placement until the load, so an app that lets go of it during the
  // bids still gets its request loaded.
  auto self = sharedPlacement();
  EnrichmentPlan<platform::AdRequest> plan;
  plan.stepExecutor = postingTo(platform::Services::mainThread());
  // Read when the enrichment step runs, so a setAdView between loadAd and that step changes the
  // banner the bids are given.
  plan.bannerForBids = [self] { return self->adView(); };
  plan.modifier = std::move(adRequestModifier);
  // Loads into whatever adView() holds at load time, then lays the placement out again.
  plan.load = [self](std::shared_ptr<platform::AdRequest> request) {
    self->adView()->load(std::move(request));
    self->layoutIfNeeded();
  };
  // Prebid is the only adapter asked, so the targeting comes from its result alone.
  plan.adapters = {PrebidSdk::shared()};
  vorlane::enrichAdRequest(std::move(adSlot), std::move(plan));
}

void VorlaneBannerAd::send(VorlaneAdEvent event, std::optional<AdEventData> data) const {
  if (auto listener = adEventListener()) listener->onAdEvent(event, data);
}

void VorlaneBannerAd::adViewWillChangeAdSizeTo(platform::BannerView&, platform::AdSize adSize) {
  // Only writes a note to standard output; it leaves the flags, the layout and the listener
  // untouched.
  platform::Services::standardOutput()->write(
      "Make your app layout changes here, if necessary. New banner ad size will be " + platform::describe(adSize) +
      ".\n");
}

void VorlaneBannerAd::bannerViewDidReceiveAd(platform::BannerView&) {
  // Both flags change before the listener hears AD_LOADED, so the listener sees isLoaded true and
  // isLoading false.
  isLoaded_ = true;
  isLoading_ = false;
  send(VorlaneAdEvent::AD_LOADED);
  VorlaneLog::i("Ad loaded successfully");
}

void VorlaneBannerAd::bannerViewDidFailToReceiveAdWithError(platform::BannerView&, const platform::Error& error) {
  // isLoaded_ is left alone; it is false since loadAd unless the app set it.
  isLoading_ = false;
  send(VorlaneAdEvent::AD_FAILED_TO_LOAD, AdEventData{{"error", error.localizedDescription}});
  VorlaneLog::i("VorlaneBannerAd: Ad failed to load with error: " + platform::escapedControls(error.localizedDescription));
}

void VorlaneBannerAd::bannerViewDidRecordImpression(platform::BannerView&) {
  send(VorlaneAdEvent::AD_IMPRESSION);
  VorlaneLog::i("VorlaneBannerAd: Ad impression recorded");
}

void VorlaneBannerAd::bannerViewDidDismissScreen(platform::BannerView&) {
  send(VorlaneAdEvent::AD_CLOSED);
  VorlaneLog::i("VorlaneBannerAd: Ad did dismiss screen");
}

void VorlaneBannerAd::bannerViewDidRecordClick(platform::BannerView&) {
  send(VorlaneAdEvent::AD_CLICKED);
  VorlaneLog::i("VorlaneBannerAd: Ad clicked");
}

}  // namespace vorlane
