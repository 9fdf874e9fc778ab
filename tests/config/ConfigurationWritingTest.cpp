/*
 * Checks VorlaneConfiguration::encode. Members come out in a fixed order with absent optional
 * sections left out. Decoded documents write back without their unknown keys and read back to the
 * same text, and the sample file survives a round trip. A text member that is not UTF-8 makes
 * encode fail with that member's path. The last test shows that copies of a configuration share
 * their size objects with the original.
 */
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json/Json.h"
#include "vorlane/config/VorlaneConfiguration.h"

namespace vorlane {
namespace {

// Builds a slot from plain values. A null storedImpressionPath leaves the slot's prebid params
// absent, which encode writes as an empty sdk object.
VorlaneAdSlot makeSlot(std::string path, std::string position,
                       std::vector<std::shared_ptr<VorlaneAdSize>> sizes,
                       std::optional<std::string> storedImpressionPath) {
  std::optional<VorlaneAdSlotPrebidParams> prebid;
  if (storedImpressionPath) prebid.emplace(std::move(*storedImpressionPath));
  return VorlaneAdSlot(VorlaneAdUnitPath(std::move(path), VorlaneAdUnit(std::move(position))),
                       std::move(sizes), VorlaneAdSlotSdkParams(std::move(prebid)));
}

// Returns the encoded text, or an empty string after recording a test failure, so callers can
// compare the result directly.
std::string encoded(const VorlaneConfiguration& configuration) {
  auto bytes = configuration.encode();
  EXPECT_TRUE(bytes.ok()) << bytes.error().localizedDescription;
  return bytes.ok() ? bytes.value() : std::string();
}

// The root is written as enabled, slots, sdks. In every case here, a record's members follow its
// constructor arguments, so VorlaneAdSize(50, 320) writes height 50 before width 320.
TEST(ConfigurationWriting, WritesMembersInOrderAndLeavesAbsentOnesOut) {
  struct Case {
    const char* name;
    VorlaneConfiguration configuration;
    std::string text;
  };
  // Absent optionals are left out, never written as null: no prebid gives "sdk":{} and no sections
  // give "sdks":{}.
  const std::vector<Case> cases = {
      {"everything present",
       VorlaneConfiguration(
           true,
           {makeSlot("/1/ios/app/banner", "top",
                     {std::make_shared<VorlaneAdSize>(50, 320), std::make_shared<VorlaneAdSize>(250, 300)},
                     "imp-1")},
           VorlaneSdksConfig(VorlanePrebidSdkConfig(true, "acc", "https://pbs/openrtb2/auction"),
                             VorlaneMetaSdkConfig(true), VorlaneInMobiSdkConfig(false))),
       R"({"enabled":true,"slots":[{"adUnitPath":{"path":"/1/ios/app/banner","adUnit":{"position":"top"}},)"
       R"("sizes":[{"height":50,"width":320},{"height":250,"width":300}],"sdk":{"prebid":{"storedImpressionPath":"imp-1"}}}],)"
       R"("sdks":{"prebid":{"enabled":true,"accountId":"acc","prebidServerHost":"https://pbs/openrtb2/auction"},)"
       R"("meta":{"enabled":true},"inMobi":{"enabled":false}}})"},
      {"nothing optional",
       VorlaneConfiguration(false, {makeSlot("", "", {}, std::nullopt)},
                            VorlaneSdksConfig(std::nullopt, std::nullopt, std::nullopt)),
       R"({"enabled":false,"slots":[{"adUnitPath":{"path":"","adUnit":{"position":""}},"sizes":[],"sdk":{}}],"sdks":{}})"},
      {"two slots",
       VorlaneConfiguration(true, {makeSlot("/a", "top", {}, std::nullopt), makeSlot("/b", "", {}, "imp-b")},
                            VorlaneSdksConfig(std::nullopt, std::nullopt, std::nullopt)),
       R"({"enabled":true,"slots":[{"adUnitPath":{"path":"/a","adUnit":{"position":"top"}},"sizes":[],"sdk":{}},)"
       R"({"adUnitPath":{"path":"/b","adUnit":{"position":""}},"sizes":[],"sdk":{"prebid":{"storedImpressionPath":"imp-b"}}}],)"
       R"("sdks":{}})"},
      {"only a disabled Meta section",
       VorlaneConfiguration(true, {}, VorlaneSdksConfig(std::nullopt, VorlaneMetaSdkConfig(false), std::nullopt)),
       R"({"enabled":true,"slots":[],"sdks":{"meta":{"enabled":false}}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encoded(c.configuration), c.text);
  }
}

TEST(ConfigurationWriting, ReadsBackWhatItWroteWithoutTheUnknownKeys) {
  const std::string document =
      R"({"sdks":{"inMobi":{"enabled":true,"x":1},"unknown":{}},"comment":"gone","enabled":true,
          "slots":[{"sdk":{"prebid":{"storedImpressionPath":"a\"b\\c\n\u00e9\u0001"}},"sizes":[{"width":-1,"height":0}],
                    "adUnitPath":{"adUnit":{"position":"top"},"path":"/1/ios/app/x","k":[]}}]})";
  const auto first = VorlaneConfiguration::decode(document);
  ASSERT_TRUE(first.ok()) << first.error().localizedDescription;
  const std::string written = encoded(first.value());
  EXPECT_EQ(written,
            R"({"enabled":true,"slots":[{"adUnitPath":{"path":"/1/ios/app/x","adUnit":{"position":"top"}},)"
            R"("sizes":[{"height":0,"width":-1}],"sdk":{"prebid":{"storedImpressionPath":"a\"b\\c\n)"
            "\xc3\xa9"
            R"(\u0001"}}}],"sdks":{"inMobi":{"enabled":true}}})");
  // Reading the written text and writing it again gives the same bytes, so the output is stable
  // after one pass.
  const auto second = VorlaneConfiguration::decode(written);
  ASSERT_TRUE(second.ok()) << second.error().localizedDescription;
  EXPECT_EQ(encoded(second.value()), written);
  // The decoded string holds the unescaped characters, with the quote, backslash and newline as
  // single bytes.
  EXPECT_EQ(second.value().slots()[0].sdk().prebid()->storedImpressionPath(),
            "a\"b\\c\n\xc3\xa9\x01");
}

// Reads the sample file as raw bytes and requires it to decode with at least four slots and with
// both the prebid and meta sections.
TEST(ConfigurationWriting, TheSampleDocumentReadsAndWritesBack) {
  std::ifstream file(std::string(VORLANE_SOURCE_DIR) + "/examples/demo/app-config.json",
                     std::ios::binary);
  ASSERT_TRUE(file.is_open());
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto configuration = VorlaneConfiguration::decode(text);
  ASSERT_TRUE(configuration.ok()) << configuration.error().localizedDescription;
  EXPECT_GE(configuration.value().slots().size(), 4u);
  EXPECT_TRUE(configuration.value().sdks().prebid().has_value());
  EXPECT_TRUE(configuration.value().sdks().meta().has_value());
  const std::string written = encoded(configuration.value());
  // The sample's comment key is unknown, so writing drops it.
  EXPECT_EQ(written.find("comment"), std::string::npos);
  const auto again = VorlaneConfiguration::decode(written);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(encoded(again.value()), written);
}

// Bytes that are not valid UTF-8, a 0xff or a 0xc3 with no continuation byte, make encode fail as
// corrupted data, with codingPath naming the member, including its slot index.
TEST(ConfigurationWriting, FailsOnATextThatIsNotUtf8WithItsPathInTheDocument) {
  const auto slot = makeSlot("/1/ios/app/banner", "top", {}, std::nullopt);
  const VorlaneSdksConfig noSdks(std::nullopt, std::nullopt, std::nullopt);
  struct Case {
    VorlaneConfiguration configuration;
    std::string path;
  };
  const Case cases[] = {
      {VorlaneConfiguration(true, {slot, makeSlot("/1/ios/\xff", "top", {}, std::nullopt)}, noSdks),
       "slots[1].adUnitPath.path"},
      {VorlaneConfiguration(true, {slot},
                            VorlaneSdksConfig(VorlanePrebidSdkConfig(true, "acc\xc3", "https://pbs"), std::nullopt,
                                              std::nullopt)),
       "sdks.prebid.accountId"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto bytes = c.configuration.encode();
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error().domain, platform::json::kJsonErrorDomain);
    EXPECT_EQ(bytes.error().code, static_cast<long>(platform::json::ErrorCode::dataCorrupted));
    EXPECT_EQ(bytes.error().userInfo, (std::vector<std::pair<std::string, std::string>>{{"codingPath", c.path}}));
  }
}

// Copying a configuration or a slot, and setSlots, keep the same size pointers, so a change made
// through any copy shows in the original and in its encoding.
TEST(ConfigurationWriting, CopiesShareTheirSizesWithTheOriginal) {
  const auto decoded = VorlaneConfiguration::decode(
      R"({"enabled":true,"slots":[{"adUnitPath":{"path":"/p","adUnit":{"position":"top"}},)"
      R"("sizes":[{"height":50,"width":320}],"sdk":{}}],"sdks":{}})");
  ASSERT_TRUE(decoded.ok());
  const VorlaneConfiguration original = decoded.value();
  VorlaneConfiguration copy = original;
  const VorlaneAdSlot slotCopy = copy.slots()[0];
  // The setter replaces the list, and the sizes still travel with the slots.
  copy.setSlots({slotCopy});

  slotCopy.sizes()[0]->setWidth(300);

  EXPECT_EQ(original.slots()[0].sizes()[0]->width(), 300);
  // toCGSize puts width first, so the size reads {300, 50}; toAdSize carries that same pair with a
  // second field of 0.
  EXPECT_EQ(original.slots()[0].sizes()[0]->toCGSize(), (platform::CGSize{300, 50}));
  EXPECT_EQ(copy.slots()[0].sizes()[0]->toAdSize(), (platform::AdSize{{300, 50}, 0}));
  EXPECT_NE(encoded(original).find(R"({"height":50,"width":300})"), std::string::npos);
}

}  // namespace
}  // namespace vorlane
