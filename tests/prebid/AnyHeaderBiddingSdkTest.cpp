#include <gtest/gtest.h>

#include <unordered_set>

#include "tests/prebid/PrebidTestSupport.h"
#include "vorlane/sdk/AnyHeaderBiddingSdk.h"

namespace vorlane {
namespace {

// Keeps what it was called with and answers through the completion it was given.
class RecordingAdapter : public HeaderBiddingSdk {
 public:
  void initializeSdk(std::shared_ptr<const VorlaneConfiguration> configuration,
                     std::function<void(SdkInitializationResult)> completion) override {
    configurations.push_back(std::move(configuration));
    completion(SdkInitializationResult::successful);
  }
  void performBidRequest(VorlaneAdSlot adSlot, std::shared_ptr<platform::BannerView> gamBanner,
                         std::function<void(SdkResult)> completion) override {
    slots.push_back(std::move(adSlot));
    banners.push_back(std::move(gamBanner));
    completion(SdkResult(SdkResult::CustomKeyValues{{"hb_pb", {"1.00"}}}));
  }

  std::vector<std::shared_ptr<const VorlaneConfiguration>> configurations;
  std::vector<VorlaneAdSlot> slots;
  std::vector<std::shared_ptr<platform::BannerView>> banners;
};

TEST(AnyHeaderBiddingSdkTest, EqualAndHashedByTheAdapterObject) {
  auto adapter = std::make_shared<RecordingAdapter>();
  auto twin = std::make_shared<RecordingAdapter>();  // same class, another object
  AnyHeaderBiddingSdk first(adapter), second(adapter), other(twin);

  EXPECT_EQ(first, second);
  EXPECT_EQ(std::hash<AnyHeaderBiddingSdk>{}(first), std::hash<AnyHeaderBiddingSdk>{}(second));
  EXPECT_FALSE(first == other);
  EXPECT_EQ(first.sdk(), adapter);

  std::unordered_set<AnyHeaderBiddingSdk> set{first, second, other};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(set.count(AnyHeaderBiddingSdk(adapter)), 1u);
}

TEST(AnyHeaderBiddingSdkTest, ForwardsCallsUnchanged) {
  auto adapter = std::make_shared<RecordingAdapter>();
  const AnyHeaderBiddingSdk wrapper(adapter);
  auto slot = testing::slotWith("imp-1", {{320, 50}});
  auto configuration = testing::configurationWith(VorlanePrebidSdkConfig(true, "acc", "https://pbs/openrtb2/auction"));

  std::vector<SdkInitializationResult> started;
  wrapper.initializeSdk(configuration, [&](SdkInitializationResult r) { started.push_back(r); });
  std::vector<SdkResult> bids;
  wrapper.performBidRequest(slot, nullptr, [&](SdkResult r) { bids.push_back(std::move(r)); });

  ASSERT_EQ(adapter->configurations.size(), 1u);
  EXPECT_EQ(adapter->configurations[0], configuration) << "the very configuration, not a copy";
  ASSERT_EQ(adapter->slots.size(), 1u);
  // The very same size objects: the slot went on as the value it was.
  EXPECT_EQ(adapter->slots[0].sizes()[0], slot.sizes()[0]);
  EXPECT_EQ(adapter->banners[0], nullptr);
  EXPECT_EQ(started, std::vector<SdkInitializationResult>{SdkInitializationResult::successful});
  ASSERT_EQ(bids.size(), 1u);
  EXPECT_EQ(bids[0].customKeyValues().at("hb_pb")[0], "1.00");
}

}  // namespace
}  // namespace vorlane
