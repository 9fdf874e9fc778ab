#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include "vorlane/sdk/HeaderBiddingSdk.h"

namespace vorlane {

// One adapter, kept by identity so that a set holds each adapter object at most once.
// Calls go on to the adapter unchanged: no thread change, no lock.
class AnyHeaderBiddingSdk {
 public:
  explicit AnyHeaderBiddingSdk(std::shared_ptr<HeaderBiddingSdk> sdk) : sdk_(std::move(sdk)) {}

  const std::shared_ptr<HeaderBiddingSdk>& sdk() const { return sdk_; }

  void initializeSdk(std::shared_ptr<const VorlaneConfiguration> configuration,
                     std::function<void(SdkInitializationResult)> completion) const {
    sdk_->initializeSdk(std::move(configuration), std::move(completion));
  }
  void performBidRequest(VorlaneAdSlot adSlot, std::shared_ptr<platform::BannerView> gamBanner,
                         std::function<void(SdkResult)> completion) const {
    sdk_->performBidRequest(std::move(adSlot), std::move(gamBanner), std::move(completion));
  }

  friend bool operator==(const AnyHeaderBiddingSdk& a, const AnyHeaderBiddingSdk& b) {
    return a.sdk_.get() == b.sdk_.get();
  }

 private:
  std::shared_ptr<HeaderBiddingSdk> sdk_;
};

}  // namespace vorlane

template <>
struct std::hash<vorlane::AnyHeaderBiddingSdk> {
  std::size_t operator()(const vorlane::AnyHeaderBiddingSdk& wrapper) const noexcept {
    return std::hash<const vorlane::HeaderBiddingSdk*>{}(wrapper.sdk().get());
  }
};
