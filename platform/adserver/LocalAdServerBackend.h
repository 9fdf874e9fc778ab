#pragma once

#include <memory>
#include <mutex>

#include "platform/adserver/AdServerBackend.h"

namespace vorlane::platform {

// The default backend: no network, a test creative for every usable request, as a
// publisher's test ad unit would give.
// - Banner: received, then an impression. A banner view without an ad unit id (none or
//   empty) or with an ad size of no area fails with AdServerErrorCode::InvalidRequest.
// - Interstitial load: an ad for the path; an empty path fails with InvalidRequest.
// - Presentation: will present, then an impression; the ad stays on screen until the host
//   dismisses it, and the backend keeps the ad presented last alive until the next
//   presentation.
// Every answer reaches the main thread as described in AdServerEvents.h.
class LocalAdServerBackend : public AdServerBackend {
 public:
  void loadBanner(const std::shared_ptr<BannerView>& bannerView,
                  const std::shared_ptr<AdRequest>& request) override;
  void loadInterstitial(const InterstitialLoad& load) override;
  void presentInterstitial(const std::shared_ptr<AdManagerInterstitialAd>& ad,
                           const std::shared_ptr<ViewController>& rootViewController) override;

 private:
  std::mutex mutex_;
  std::shared_ptr<AdManagerInterstitialAd> onScreen_;
};

}  // namespace vorlane::platform
