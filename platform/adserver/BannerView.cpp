/*
 * Creates banner views and hands their loads to the installed backend.
 */
#include "platform/adserver/BannerView.h"

#include "platform/Services.h"
#include "platform/adserver/AdServerBackend.h"

namespace vorlane::platform {

std::shared_ptr<BannerView> BannerView::create(AdSize adSize, CGPoint origin) {
  // Uses new rather than make_shared because the constructor is protected.
  return std::shared_ptr<BannerView>(new BannerView(adSize, origin));
}

void BannerView::setAdSize(AdSize adSize) {
  adSize_ = adSize;
  setFrame({frame().origin, adSize.size});
}

void BannerView::load(std::shared_ptr<AdRequest> request) {
  // A null request becomes a fresh AdRequest before it is recorded, so lastRequest() is never null
  // after a load.
  if (!request) request = AdRequest::create();
  lastRequest_ = request;
  auto self = std::static_pointer_cast<BannerView>(owningView());
  Services::adServerBackend()->loadBanner(self, request);
}

}  // namespace vorlane::platform
