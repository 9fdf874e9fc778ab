/*
 * Checks how VorlaneConfiguration::decode and each record's fromJson turn JSON text into
 * configuration records or into an error. Test documents are assembled from small string builders,
 * so each table row differs from a valid document only in the part under test. Rejection rows pin
 * the error domain, the ErrorCode, the codingPath entry in userInfo and the opening of the
 * localized sentence. Acceptance rows run a check lambda over the decoded value. Further tests
 * compare coding::decodeConfiguration with decode for buffers with and without spare capacity, and
 * confirm that each reading makes its own size objects.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json/Json.h"
#include "vorlane/config/CodingRule.h"
#include "vorlane/config/VorlaneConfiguration.h"

namespace vorlane {
namespace {

using platform::json::ErrorCode;
using platform::json::kMaxDepth;

// Documents are built from these parts, so each case shows only what it changes.
const std::string kAdUnitPath = R"({"path":"/1/ios/app/banner","adUnit":{"position":"top"}})";
// One valid size list; slot() and the with* helpers reuse it wherever a case is not about sizes.
const std::string kSizes = R"([{"height":50,"width":320}])";

// Joins the three slot members in the order adUnitPath, sizes, sdk. Each argument is pasted in as
// raw JSON text, so a case can pass null, a wrong type or a broken value for any one member. sdk
// defaults to an empty object, which a valid slot allows.
std::string slot(const std::string& adUnitPath, const std::string& sizes,
                 const std::string& sdk = "{}") {
  return R"({"adUnitPath":)" + adUnitPath + R"(,"sizes":)" + sizes + R"(,"sdk":)" + sdk + "}";
}
// A valid slot built once at namespace scope; kAdUnitPath and kSizes are defined above it in the
// same file, so they are initialised before this line runs.
const std::string kSlot = slot(kAdUnitPath, kSizes);

// Wraps raw slot text in the slots array of a root whose enabled is true. The text is pasted with
// no separators, so callers join several slots with a comma, and an empty string gives an empty
// array.
std::string document(const std::string& slots, const std::string& sdks = "{}") {
  return R"({"enabled":true,"slots":[)" + slots + R"(],"sdks":)" + sdks + "}";
}
// A document of one slot, with one member of the slot given.
std::string withSizes(const std::string& sizes) { return document(slot(kAdUnitPath, sizes)); }
std::string withAdUnitPath(const std::string& adUnitPath) { return document(slot(adUnitPath, kSizes)); }
std::string withSdk(const std::string& sdk) { return document(slot(kAdUnitPath, kSizes, sdk)); }
// Unlike the three helpers above, this one varies the root sdks object and keeps the single valid
// kSlot.
std::string withSdks(const std::string& sdks) { return document(kSlot, sdks); }

// One input that must fail, with the ErrorCode and codingPath the failure must report.
struct Rejected {
  std::string name;
  std::string document;
  ErrorCode code;
  // Dotted member path with [index] for array elements, as in slots[0].sizes[1].width; empty means
  // the root. It is not checked for dataCorrupted rows.
  std::string codingPath;
};

// Builds depth empty arrays nested one inside the next; depth 3 gives "[[[]]]". The text is always
// valid JSON, so only its depth decides the outcome.
std::string deeplyNested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// Each row must fail, and the failure reported must be the first one the reader meets in its own
// order of members (enabled, slots, sdks), not the first flaw in the text. The depth limit and the
// syntax checks come before any member is read, which is why 100000 nested arrays beat enabled 1.
TEST(ConfigurationReading, RejectsTheWholeDocumentAtTheFirstFailure) {
  // Depth: deeplyNested(kMaxDepth) at the root passes the depth check and then fails as a
  // non-object, while kMaxDepth + 1 is corrupted data. The slot row uses kMaxDepth - 2 because the
  // root object and the slots array add two levels, bringing the total to exactly kMaxDepth.
  // Numbers: a width must be a whole number within int64. Literals of 2^63 and above, or below
  // -2^63, are type mismatches even when the nearest double lies in range, so the literal as
  // written is judged, not its double.
  const std::vector<Rejected> cases = {
      // The top level.
      {"top-level array", "[]", ErrorCode::typeMismatch, ""},
      {"top-level string", R"("{}")", ErrorCode::typeMismatch, ""},
      {"top-level number", "1", ErrorCode::typeMismatch, ""},
      {"top-level null", "null", ErrorCode::valueNotFound, ""},
      {"top-level array at the depth limit", deeplyNested(kMaxDepth), ErrorCode::typeMismatch, ""},
      {"top-level array beyond the depth limit", deeplyNested(kMaxDepth + 1), ErrorCode::dataCorrupted, ""},
      {"too deep beats a failure met earlier", R"({"enabled":1,"x":)" + deeplyNested(100'000) + "}",
       ErrorCode::dataCorrupted, ""},
      {"above the size limit", R"({"enabled":true,"slots":[],"sdks":{},"x":")" +
                                   std::string(VorlaneConfiguration::kMaxDocumentBytes, 'a') + "\"}",
       ErrorCode::dataCorrupted, ""},
      {"not JSON", R"({"enabled":true,)", ErrorCode::dataCorrupted, ""},
      // A NUL byte ends neither the text nor the reading.
      {"a NUL byte after the document", std::string(R"({"enabled":true,"slots":[],"sdks":{}})") + '\0' + "{}",
       ErrorCode::dataCorrupted, ""},
      {"a NUL byte inside a string", std::string(R"({"enabled":true,"slots":[],"sdks":{},"x":"a)") + '\0' + "\"}",
       ErrorCode::dataCorrupted, ""},
      // A number beyond the doubles is not read, even where nothing reads it.
      {"1e400 under an unknown key", R"({"enabled":true,"slots":[],"sdks":{},"x":1e400})", ErrorCode::dataCorrupted, ""},
      {"400 digits under an unknown key", R"({"enabled":true,"slots":[],"sdks":{},"x":)" + std::string(400, '9') + "}",
       ErrorCode::dataCorrupted, ""},
      {"trailing content", R"({"enabled":true,"slots":[],"sdks":{}} {})", ErrorCode::dataCorrupted, ""},
      {"a lone surrogate", R"({"enabled":true,"slots":[],"sdks":{},"x":"\ud800"})", ErrorCode::dataCorrupted, ""},
      // The root's members.
      {"no enabled", R"({"slots":[],"sdks":{}})", ErrorCode::keyNotFound, "enabled"},
      {"enabled null", R"({"enabled":null,"slots":[],"sdks":{}})", ErrorCode::valueNotFound, "enabled"},
      {"enabled 1", R"({"enabled":1,"slots":[],"sdks":{}})", ErrorCode::typeMismatch, "enabled"},
      {"enabled \"true\"", R"({"enabled":"true","slots":[],"sdks":{}})", ErrorCode::typeMismatch, "enabled"},
      {"Enabled", R"({"Enabled":true,"slots":[],"sdks":{}})", ErrorCode::keyNotFound, "enabled"},
      {"no slots", R"({"enabled":true,"sdks":{}})", ErrorCode::keyNotFound, "slots"},
      {"slots null", R"({"enabled":true,"slots":null,"sdks":{}})", ErrorCode::valueNotFound, "slots"},
      {"slots object", R"({"enabled":true,"slots":{},"sdks":{}})", ErrorCode::typeMismatch, "slots"},
      {"slot deep array", document(deeplyNested(kMaxDepth - 2)), ErrorCode::typeMismatch, "slots[0]"},
      {"no sdks", R"({"enabled":true,"slots":[]})", ErrorCode::keyNotFound, "sdks"},
      {"sdks null", R"({"enabled":true,"slots":[],"sdks":null})", ErrorCode::valueNotFound, "sdks"},
      {"sdks array", R"({"enabled":true,"slots":[],"sdks":[]})", ErrorCode::typeMismatch, "sdks"},
      // Failures are met in member order, not in the order of the text.
      {"two failures", R"({"sdks":null,"slots":null,"enabled":1})", ErrorCode::typeMismatch, "enabled"},
      // One bad slot fails the document; slots are not skipped one by one.
      {"second slot bad", document(kSlot + "," + slot(kAdUnitPath, kSizes, "null")), ErrorCode::valueNotFound, "slots[1].sdk"},
      // A slot.
      {"slot null", document("null"), ErrorCode::valueNotFound, "slots[0]"},
      {"slot string", document(R"("slot")"), ErrorCode::typeMismatch, "slots[0]"},
      {"no adUnitPath", document(R"({"sizes":[],"sdk":{}})"), ErrorCode::keyNotFound, "slots[0].adUnitPath"},
      {"no adUnit", withAdUnitPath(R"({"path":"/1"})"), ErrorCode::keyNotFound, "slots[0].adUnitPath.adUnit"},
      {"no position", withAdUnitPath(R"({"path":"/1","adUnit":{}})"), ErrorCode::keyNotFound, "slots[0].adUnitPath.adUnit.position"},
      {"position null", withAdUnitPath(R"({"path":"/1","adUnit":{"position":null}})"), ErrorCode::valueNotFound, "slots[0].adUnitPath.adUnit.position"},
      {"path number", withAdUnitPath(R"({"path":1,"adUnit":{"position":"top"}})"), ErrorCode::typeMismatch, "slots[0].adUnitPath.path"},
      {"adUnit string", withAdUnitPath(R"({"path":"/1","adUnit":"top"})"), ErrorCode::typeMismatch, "slots[0].adUnitPath.adUnit"},
      {"no sizes", document(R"({"adUnitPath":)" + kAdUnitPath + R"(,"sdk":{}})"), ErrorCode::keyNotFound, "slots[0].sizes"},
      {"sizes null", withSizes("null"), ErrorCode::valueNotFound, "slots[0].sizes"},
      {"sizes object", withSizes(R"({"height":50,"width":320})"), ErrorCode::typeMismatch, "slots[0].sizes"},
      {"sdks in place of sdk", document(R"({"adUnitPath":)" + kAdUnitPath + R"(,"sizes":[],"sdks":{}})"), ErrorCode::keyNotFound, "slots[0].sdk"},
      {"sdk null", withSdk("null"), ErrorCode::valueNotFound, "slots[0].sdk"},
      {"sdk array", withSdk("[]"), ErrorCode::typeMismatch, "slots[0].sdk"},
      {"prebid empty", withSdk(R"({"prebid":{}})"), ErrorCode::keyNotFound, "slots[0].sdk.prebid.storedImpressionPath"},
      {"prebid string", withSdk(R"({"prebid":"imp-1"})"), ErrorCode::typeMismatch, "slots[0].sdk.prebid"},
      {"prebid false", withSdk(R"({"prebid":false})"), ErrorCode::typeMismatch, "slots[0].sdk.prebid"},
      {"storedImpressionPath null", withSdk(R"({"prebid":{"storedImpressionPath":null}})"), ErrorCode::valueNotFound, "slots[0].sdk.prebid.storedImpressionPath"},
      {"storedImpressionPath number", withSdk(R"({"prebid":{"storedImpressionPath":7}})"), ErrorCode::typeMismatch, "slots[0].sdk.prebid.storedImpressionPath"},
      // A size.
      {"size null", withSizes("[null]"), ErrorCode::valueNotFound, "slots[0].sizes[0]"},
      {"size number", withSizes("[320]"), ErrorCode::typeMismatch, "slots[0].sizes[0]"},
      {"no width", withSizes(R"([{"height":50}])"), ErrorCode::keyNotFound, "slots[0].sizes[0].width"},
      {"Width", withSizes(R"([{"height":50,"Width":320}])"), ErrorCode::keyNotFound, "slots[0].sizes[0].width"},
      {"no height", withSizes(R"([{"width":320}])"), ErrorCode::keyNotFound, "slots[0].sizes[0].height"},
      {"width null", withSizes(R"([{"height":50,"width":null}])"), ErrorCode::valueNotFound, "slots[0].sizes[0].width"},
      {"width string", withSizes(R"([{"height":50,"width":"320"}])"), ErrorCode::typeMismatch, "slots[0].sizes[0].width"},
      {"width true", withSizes(R"([{"height":50,"width":true}])"), ErrorCode::typeMismatch, "slots[0].sizes[0].width"},
      {"width 320.5", withSizes(R"([{"height":50,"width":320.5}])"), ErrorCode::typeMismatch, "slots[0].sizes[0].width"},
      {"width 2^63", withSizes(R"([{"height":50,"width":9223372036854775808}])"), ErrorCode::typeMismatch, "slots[0].sizes[0].width"},
      {"width 2^64", withSizes(R"([{"height":50,"width":18446744073709551616}])"), ErrorCode::typeMismatch, "slots[0].sizes[0].width"},
      {"width 1e300", withSizes(R"([{"height":50,"width":1e300}])"), ErrorCode::typeMismatch, "slots[0].sizes[0].width"},
      {"width 2^63 as a float", withSizes(R"([{"height":50,"width":9.3e18}])"), ErrorCode::typeMismatch, "slots[0].sizes[0].width"},
      // Integer literals just below -2^63: their nearest double is -2^63 itself.
      {"width -2^63 - 1", withSizes(R"([{"height":50,"width":-9223372036854775809}])"), ErrorCode::typeMismatch, "slots[0].sizes[0].width"},
      {"width -2^63 - 1024", withSizes(R"([{"height":50,"width":-9223372036854776832}])"), ErrorCode::typeMismatch, "slots[0].sizes[0].width"},
      {"width -2^64", withSizes(R"([{"height":50,"width":-18446744073709551616}])"), ErrorCode::typeMismatch, "slots[0].sizes[0].width"},
      {"width 2^63 as a float literal", withSizes(R"([{"height":50,"width":9223372036854775808.0}])"), ErrorCode::typeMismatch, "slots[0].sizes[0].width"},
      // Not whole, though their nearest double is.
      {"width a hair above 50", withSizes(R"([{"height":50,"width":50.00000000000000001}])"), ErrorCode::typeMismatch, "slots[0].sizes[0].width"},
      {"width 1e-400", withSizes(R"([{"height":50,"width":1e-400}])"), ErrorCode::typeMismatch, "slots[0].sizes[0].width"},
      {"width 2^60 + 0.5", withSizes(R"([{"height":50,"width":1152921504606846976.5}])"), ErrorCode::typeMismatch, "slots[0].sizes[0].width"},
      {"width array", withSizes(R"([{"height":50,"width":[320]}])"), ErrorCode::typeMismatch, "slots[0].sizes[0].width"},
      {"second size bad", withSizes(R"([{"height":50,"width":320},{"height":50,"width":"wide"}])"), ErrorCode::typeMismatch, "slots[0].sizes[1].width"},
      // The SDK sections.
      {"meta empty", withSdks(R"({"meta":{}})"), ErrorCode::keyNotFound, "sdks.meta.enabled"},
      {"meta true", withSdks(R"({"meta":true})"), ErrorCode::typeMismatch, "sdks.meta"},
      {"meta enabled 1", withSdks(R"({"meta":{"enabled":1}})"), ErrorCode::typeMismatch, "sdks.meta.enabled"},
      {"inMobi enabled string", withSdks(R"({"inMobi":{"enabled":"false"}})"), ErrorCode::typeMismatch, "sdks.inMobi.enabled"},
      {"inMobi array", withSdks(R"({"inMobi":[]})"), ErrorCode::typeMismatch, "sdks.inMobi"},
      {"prebid no accountId", withSdks(R"({"prebid":{"enabled":true,"prebidServerHost":"h"}})"), ErrorCode::keyNotFound, "sdks.prebid.accountId"},
      {"prebid host null", withSdks(R"({"prebid":{"enabled":true,"accountId":"a","prebidServerHost":null}})"), ErrorCode::valueNotFound, "sdks.prebid.prebidServerHost"},
      {"prebid enabled \"yes\"", withSdks(R"({"prebid":{"enabled":"yes","accountId":"a","prebidServerHost":"h"}})"), ErrorCode::typeMismatch, "sdks.prebid.enabled"},
      {"prebid number", withSdks(R"({"prebid":0})"), ErrorCode::typeMismatch, "sdks.prebid"},
  };
  // All rows run inside one test, so a failing row does not stop the later ones except through the
  // ASSERT below.
  for (const auto& c : cases) {
    // Tags every failure reported below with the row's name.
    SCOPED_TRACE(c.name);
    const auto result = VorlaneConfiguration::decode(c.document);
    // ASSERT ends this iteration if decode succeeds, so error() below is reached only on a failed
    // result.
    ASSERT_FALSE(result.ok());
    const auto& error = result.error();
    // Every failure carries the JSON error domain, whether it is a syntax, depth, structure or
    // type failure.
    EXPECT_EQ(error.domain, platform::json::kJsonErrorDomain);
    // error.code is a long, so the enum is cast for the comparison. The sentence is printed on a
    // mismatch to show what the reader found.
    EXPECT_EQ(error.code, static_cast<long>(c.code)) << error.localizedDescription;
    // Corrupted-data rows stop after the code. The codingPath and sentence checks below apply only
    // to failures found while reading members.
    if (c.code == ErrorCode::dataCorrupted) continue;
    // userInfo must hold exactly one pair, codingPath, even when the path is empty, as for a
    // top-level array.
    EXPECT_EQ(error.userInfo, (std::vector<std::pair<std::string, std::string>>{
                                  {"codingPath", c.codingPath}}))
        << error.localizedDescription;
    // An empty path is written as "the top-level value", so a top-level array gives a sentence
    // that begins "Cannot read the top-level value: ".
    const std::string place = c.codingPath.empty() ? "the top-level value" : c.codingPath;
    EXPECT_TRUE(error.localizedDescription.starts_with("Cannot read " + place + ": "))
        << error.localizedDescription;
  }
}

// Pins the exact wording. localizedDescription names the path, what was expected and what was
// found. description() renders the domain, the numeric code, the quoted sentence and the userInfo.
TEST(ConfigurationReading, DescribesTheFailureAndWhereItHappened) {
  const auto result = VorlaneConfiguration::decode(
      withSizes(R"([{"height":50,"width":320},{"height":50,"width":"wide"}])"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().localizedDescription,
            "Cannot read slots[0].sizes[1].width: expected an integer but found a string.");
  // In UserInfo, NSLocalizedDescription comes first and codingPath second. Code=4 is the number
  // this domain prints for the type mismatch caused by the string "wide".
  EXPECT_EQ(result.error().description(),
            "Error Domain=JSONReader Code=4 \"Cannot read slots[0].sizes[1].width: expected an "
            "integer but found a string.\" UserInfo={NSLocalizedDescription=Cannot read "
            "slots[0].sizes[1].width: expected an integer but found a string., "
            "codingPath=slots[0].sizes[1].width}");

  // One sentence per kind of failure: a missing member, null, a fraction, an underflowing literal,
  // out-of-range integers and a wrong container. Numbers are quoted as written: 1e-400 is reported
  // as not whole even though its nearest double is 0, and 1e30 keeps its source spelling.
  const std::vector<std::pair<std::string, std::string>> sentences = {
      {R"([{"height":50}])", "Cannot read slots[0].sizes[0].width: the required member is missing."},
      {R"([{"height":50,"width":null}])", "Cannot read slots[0].sizes[0].width: expected an integer but found null."},
      {R"([{"height":50,"width":320.5}])",
       "Cannot read slots[0].sizes[0].width: expected an integer but found 320.5, which is not a whole number."},
      {R"([{"height":1e-400,"width":320}])",
       "Cannot read slots[0].sizes[0].height: expected an integer but found 1e-400, which is not a whole number."},
      {R"([{"height":50,"width":9223372036854775808}])",
       "Cannot read slots[0].sizes[0].width: expected an integer within the signed 64-bit range but found 9223372036854775808."},
      {R"([{"height":50,"width":1e30}])",
       "Cannot read slots[0].sizes[0].width: expected an integer within the signed 64-bit range but found 1e30."},
      {R"([[]])", "Cannot read slots[0].sizes[0]: expected an object but found an array."},
  };
  // Only the sentence is compared here; the codes for these kinds of input are pinned in the
  // rejection table.
  for (const auto& [sizes, sentence] : sentences) {
    const auto failed = VorlaneConfiguration::decode(withSizes(sizes));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().localizedDescription, sentence);
  }

  // A text that is not JSON says where it goes wrong, with no member path.
  const std::vector<std::pair<std::string, std::string>> notJson = {
      {"{\"enabled\":true,\n \"slots\":[,],\"sdks\":{}}",
       "The given data was not valid JSON: a missing value before ',' at line 2, column 11 (byte offset 27)."},
      {R"({"enabled":true,"slots":[],"sdks":{},})",
       "The given data was not valid JSON: a trailing comma before '}' at line 1, column 37 (byte offset 36)."},
  };
  for (const auto& [text, sentence] : notJson) {
    const auto failed = VorlaneConfiguration::decode(text);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().localizedDescription, sentence);
    // Syntax failures carry no codingPath at all. Failures met while reading members carry one
    // even when it is empty.
    EXPECT_TRUE(failed.error().userInfo.empty());
  }

  // A record read on its own reports the path from itself.
  const auto size = VorlaneAdSize::fromJson(R"({"height":"50"})");
  ASSERT_FALSE(size.ok());
  EXPECT_EQ(size.error().localizedDescription, "Cannot read height: expected an integer but found a string.");
}

// Each record reads on its own from a text that holds one object, with the member path
// seen from that record.
TEST(ConfigurationReading, EachRecordReadsFromATextOfItsOwn) {
  // Each success reads back one member through value(), so every record type here decodes from a
  // text holding only its own object.
  EXPECT_EQ(VorlaneAdUnit::fromJson(R"({"position":"top"})").value().position(), "top");
  EXPECT_EQ(VorlaneAdUnitPath::fromJson(R"({"adUnit":{"position":"p"},"path":"/a"})").value().path(), "/a");
  // An empty sdk object reads with prebid absent, because that member is optional.
  EXPECT_FALSE(VorlaneAdSlotSdkParams::fromJson("{}").value().prebid().has_value());
  EXPECT_EQ(VorlaneAdSlotPrebidParams::fromJson(R"({"storedImpressionPath":"s"})").value().storedImpressionPath(), "s");
  // sizes() holds pointers, hence the -> to reach width.
  EXPECT_EQ(VorlaneAdSlot::fromJson(R"({"adUnitPath":{"path":"/a","adUnit":{"position":"p"}},"sizes":[{"height":1,"width":2}],"sdk":{}})")
                .value().sizes().at(0)->width(), 2);
  EXPECT_TRUE(VorlanePrebidSdkConfig::fromJson(R"({"enabled":true,"accountId":"a","prebidServerHost":"h"})").value().enabled());
  EXPECT_FALSE(VorlaneMetaSdkConfig::fromJson(R"({"enabled":false})").value().enabled());
  EXPECT_TRUE(VorlaneInMobiSdkConfig::fromJson(R"({"enabled":true})").value().enabled());
  // Every section of the sdks record is optional, so an object holding only meta reads.
  EXPECT_TRUE(VorlaneSdksConfig::fromJson(R"({"meta":{"enabled":true}})").value().meta().has_value());
  EXPECT_TRUE(VorlaneConfiguration::fromJson(R"({"enabled":true,"slots":[],"sdks":{}})").value().enabled());

  // Failing readings, each paired with the codingPath its error must carry. An empty path means
  // the record's own value failed. "(none)" means no codingPath entry at all, as with the trailing
  // x, which is a syntax failure.
  const std::vector<std::pair<platform::Error, std::string>> failures = {
      {VorlaneMetaSdkConfig::fromJson("[]").error(), ""},
      {VorlaneAdUnitPath::fromJson(R"({"path":"/a","adUnit":{}})").error(), "adUnit.position"},
      {VorlaneSdksConfig::fromJson(R"({"prebid":{"enabled":true}})").error(), "prebid.accountId"},
      {VorlaneAdUnit::fromJson(R"({"position":"p"} x)").error(), "(none)"},
  };
  for (const auto& [error, path] : failures) {
    // Starts as "(none)" so an error without the key can be told apart from one whose path is
    // empty.
    std::string found = "(none)";
    for (const auto& [key, value] : error.userInfo) {
      if (key == "codingPath") found = value;
    }
    EXPECT_EQ(found, path) << error.localizedDescription;
  }
}

// A document that must decode, with a check run on the decoded value, so one loop serves every
// row.
struct Accepted {
  std::string name;
  std::string document;
  std::function<void(const VorlaneConfiguration&)> check;
};

// Each row decodes and then meets its check. Optional sections may be null or absent, unknown keys
// and key order don't matter, a repeated key takes its last value, and whole-valued numbers in any
// spelling read as exact int64.
TEST(ConfigurationReading, AcceptsWhatTheRuleAllows) {
  const std::vector<Accepted> cases = {
      {"a full document", document(slot(kAdUnitPath, R"([{"height":50,"width":320},{"height":250,"width":300}])",
                                        R"({"prebid":{"storedImpressionPath":"imp-1"}})"),
                                   R"({"prebid":{"enabled":true,"accountId":"acc","prebidServerHost":"https://pbs/openrtb2/auction"},
                                       "meta":{"enabled":false},"inMobi":{"enabled":true}})"),
       [](const VorlaneConfiguration& c) {
         EXPECT_TRUE(c.enabled());
         // ASSERT here because the lines below index slots()[0].
         ASSERT_EQ(c.slots().size(), 1u);
         const auto& s = c.slots()[0];
         EXPECT_EQ(s.adUnitPath().path(), "/1/ios/app/banner");
         EXPECT_EQ(s.adUnitPath().adUnit().position(), "top");
         // Sizes keep the order of the array: 50 by 320 first, then 250 by 300.
         ASSERT_EQ(s.sizes().size(), 2u);
         EXPECT_EQ(s.sizes()[0]->height(), 50);
         EXPECT_EQ(s.sizes()[0]->width(), 320);
         EXPECT_EQ(s.sizes()[1]->height(), 250);
         EXPECT_EQ(s.sizes()[1]->width(), 300);
         ASSERT_TRUE(s.sdk().prebid().has_value());
         EXPECT_EQ(s.sdk().prebid()->storedImpressionPath(), "imp-1");
         ASSERT_TRUE(c.sdks().prebid().has_value());
         EXPECT_TRUE(c.sdks().prebid()->enabled());
         EXPECT_EQ(c.sdks().prebid()->accountId(), "acc");
         EXPECT_EQ(c.sdks().prebid()->prebidServerHost(), "https://pbs/openrtb2/auction");
         ASSERT_TRUE(c.sdks().meta().has_value());
         EXPECT_FALSE(c.sdks().meta()->enabled());
         ASSERT_TRUE(c.sdks().inMobi().has_value());
         EXPECT_TRUE(c.sdks().inMobi()->enabled());
       }},
      {"no slots, no sections, switched off", R"({"enabled":false,"slots":[],"sdks":{}})",
       [](const VorlaneConfiguration& c) {
         EXPECT_FALSE(c.enabled());
         EXPECT_TRUE(c.slots().empty());
         // With sdks {}, all three section getters come back empty, tested here as one boolean.
         EXPECT_FALSE(c.sdks().prebid() || c.sdks().meta() || c.sdks().inMobi());
       }},
      {"keys in another order", R"({"sdks":{"meta":{"enabled":true}},"slots":[],"enabled":true})",
       [](const VorlaneConfiguration& c) {
         EXPECT_TRUE(c.enabled());
         EXPECT_TRUE(c.sdks().meta().has_value());
       }},
      {"null sections are absent; a disabled one is present",
       withSdks(R"({"prebid":{"enabled":false,"accountId":"","prebidServerHost":""},"meta":null,"inMobi":null})"),
       [](const VorlaneConfiguration& c) {
         // A null section reads as absent, but a section with enabled false is present. Its empty
         // strings are kept as given.
         ASSERT_TRUE(c.sdks().prebid().has_value());
         EXPECT_FALSE(c.sdks().prebid()->enabled());
         EXPECT_EQ(c.sdks().prebid()->accountId(), "");
         EXPECT_EQ(c.sdks().prebid()->prebidServerHost(), "");
         EXPECT_FALSE(c.sdks().meta().has_value());
         EXPECT_FALSE(c.sdks().inMobi().has_value());
       }},
      {"keys that differ in letter case name no member", withSdks(R"({"InMobi":{"enabled":true},"Meta":7,"PREBID":null})"),
       [](const VorlaneConfiguration& c) {
         // Keys match by exact case, so InMobi, Meta and PREBID are unknown keys. Because they are
         // unknown, their values are not checked, not even the 7.
         EXPECT_FALSE(c.sdks().inMobi() || c.sdks().meta() || c.sdks().prebid());
       }},
      {"unknown keys at every level",
       R"({"comment":{"deep":[1,{"x":null}]},"enabled":true,"version":2,
           "slots":[{"note":"n","adUnitPath":{"path":"/p","x":1,"adUnit":{"position":"top","y":[]}},
                     "sizes":[{"height":1,"depth":3,"width":2}],
                     "sdk":{"amazon":{},"prebid":{"storedImpressionPath":"s","timeout":9}}}],
           "sdks":{"amazon":{"enabled":true},"prebid":{"enabled":true,"accountId":"a","prebidServerHost":"h","extra":[]},
                   "meta":{"enabled":true,"placement":"p"},"inMobi":{"enabled":false,"id":1}}})",
       [](const VorlaneConfiguration& c) {
         // Unknown keys are skipped whatever their type: at the root, in slots, adUnitPath,
         // adUnit, sizes, sdk and every section.
         ASSERT_EQ(c.slots().size(), 1u);
         EXPECT_EQ(c.slots()[0].adUnitPath().path(), "/p");
         EXPECT_EQ(c.slots()[0].sizes()[0]->width(), 2);
         EXPECT_EQ(c.slots()[0].sdk().prebid()->storedImpressionPath(), "s");
         EXPECT_TRUE(c.sdks().prebid() && c.sdks().meta() && c.sdks().inMobi());
       }},
      {"an unknown key nested up to the depth limit is skipped",
       R"({"enabled":true,"slots":[],"sdks":{"x":)" + deeplyNested(kMaxDepth - 2) + "}}",
       [](const VorlaneConfiguration& c) { EXPECT_TRUE(c.slots().empty()); }},
      {"a repeated key counts with its last value, a failing one before it included",
       R"({"enabled":1,"enabled":false,"slots":null,"sdks":{"meta":{"enabled":true},"meta":null},
           "slots":[{"adUnitPath":{"path":"/a","adUnit":{"position":"p"}},"sizes":"x","sizes":[],"sdk":{}}]})",
       [](const VorlaneConfiguration& c) {
         // Root enabled 1 is overridden by the later false, and slots null by the later array, so
         // neither failure counts. The same holds for sizes "x" then [] inside the slot, and for
         // meta present then null.
         EXPECT_FALSE(c.enabled());
         ASSERT_EQ(c.slots().size(), 1u);
         EXPECT_TRUE(c.slots()[0].sizes().empty());
         EXPECT_FALSE(c.sdks().meta().has_value());
       }},
      {"a byte order mark, escapes in keys and texts",
       "\xEF\xBB\xBF" + document(slot(R"({"p\u0061th":"\/a\u0000b\ud83d\ude00","adUnit":{"position":"\u00e9"}})", "[]")),
       [](const VorlaneConfiguration& c) {
         ASSERT_EQ(c.slots().size(), 1u);
         EXPECT_EQ(c.slots()[0].adUnitPath().path(), std::string("/a\0b\xF0\x9F\x98\x80", 8));
         EXPECT_EQ(c.slots()[0].adUnitPath().adUnit().position(), "\xC3\xA9");
       }},
      {"empty texts, empty sizes, empty sdk, prebid null",
       document(slot(R"({"path":"","adUnit":{"position":""}})", "[]") + "," +
                slot(kAdUnitPath, kSizes, R"({"prebid":null})") + "," +
                slot(kAdUnitPath, kSizes, R"({"prebid":{"storedImpressionPath":""}})")),
       [](const VorlaneConfiguration& c) {
         // Three slots: empty strings and an empty size list are accepted as values, and prebid
         // null reads the same as prebid left out.
         ASSERT_EQ(c.slots().size(), 3u);
         EXPECT_EQ(c.slots()[0].adUnitPath().path(), "");
         EXPECT_EQ(c.slots()[0].adUnitPath().adUnit().position(), "");
         EXPECT_TRUE(c.slots()[0].sizes().empty());
         EXPECT_FALSE(c.slots()[0].sdk().prebid().has_value());
         EXPECT_FALSE(c.slots()[1].sdk().prebid().has_value());
         ASSERT_TRUE(c.slots()[2].sdk().prebid().has_value());
         EXPECT_EQ(c.slots()[2].sdk().prebid()->storedImpressionPath(), "");
       }},
      {"whole numbers in every spelling, zero, negatives and both ends of the range",
       withSizes(R"([{"height":50.0,"width":1e2},{"height":-0.0,"width":0},{"height":-1,"width":-320},
                    {"height":-9223372036854775808,"width":9223372036854775807},{"height":-9.2e18,"width":2.5E1},
                    {"height":5e1,"width":-9223372036854775808.0},{"height":-9.223372036854775808e18,"width":-0},
                    {"height":9007199254740993.0,"width":9223372036854775807.0}])"),
       [](const VorlaneConfiguration& c) {
         // In order: 50.0 and 1e2 are whole. -0.0 and -0 give 0. INT64_MIN is accepted both as an
         // integer literal and as -9.223372036854775808e18. -9.2e18 is a whole double. 2.5E1 gives
         // 25.
         const auto& sizes = c.slots()[0].sizes();
         ASSERT_EQ(sizes.size(), 8u);
         EXPECT_EQ(sizes[0]->height(), 50);
         EXPECT_EQ(sizes[0]->width(), 100);
         EXPECT_EQ(sizes[1]->height(), 0);
         EXPECT_EQ(sizes[1]->width(), 0);
         EXPECT_EQ(sizes[2]->height(), -1);
         EXPECT_EQ(sizes[2]->width(), -320);
         EXPECT_EQ(sizes[3]->height(), INT64_MIN);
         EXPECT_EQ(sizes[3]->width(), INT64_MAX);
         EXPECT_EQ(sizes[4]->height(), -9'200'000'000'000'000'000);
         EXPECT_EQ(sizes[4]->width(), 25);
         EXPECT_EQ(sizes[5]->height(), 50);
         EXPECT_EQ(sizes[5]->width(), INT64_MIN);
         EXPECT_EQ(sizes[6]->height(), INT64_MIN);
         EXPECT_EQ(sizes[6]->width(), 0);
         // Exactly the numbers written, not their nearest doubles.
         EXPECT_EQ(sizes[7]->height(), 9'007'199'254'740'993);
         // 9223372036854775807.0 is accepted as INT64_MAX, while 9223372036854775808.0 is rejected
         // in the rejection table. Both round to the same double, 2^63, so the literal's exact
         // value decides.
         EXPECT_EQ(sizes[7]->width(), INT64_MAX);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = VorlaneConfiguration::decode(c.document);
    // On failure, the sentence naming the failed member is printed.
    ASSERT_TRUE(result.ok()) << result.error().localizedDescription;
    // check runs only after ASSERT_TRUE, so it never sees a failed result.
    c.check(result.value());
  }
}

// Bytes handed over are read where they lie when they have room to spare, and copied
// when not; either way the outcome is decode()'s.
TEST(ConfigurationReading, BytesHandedOverReadAsDecodeReadsThem) {
  // A valid text, the same text behind a byte order mark, a type failure, invalid JSON, a bare
  // byte order mark and an empty text, so both successes and failures are compared.
  const std::vector<std::string> texts = {
      document(kSlot), "\xEF\xBB\xBF" + document(kSlot), withSizes("[1]"), R"({"enabled":tru})", "\xEF\xBB\xBF", ""};
  for (const auto& text : texts) {
    const auto expected = VorlaneConfiguration::decode(text);
    // reserve gives at least the requested capacity. With spare 0 the buffer may lack room and be
    // copied; with kReadingSpareBytes the room is there for reading in place.
    for (const std::size_t spare : {std::size_t{0}, platform::json::kReadingSpareBytes}) {
      std::string bytes;
      bytes.reserve(text.size() + spare);
      bytes = text;
      // The string is handed over with std::move and is not used again in this iteration.
      const auto read = coding::decodeConfiguration(std::move(bytes));
      ASSERT_EQ(read.ok(), expected.ok()) << text;
      if (read.ok()) {
        // Successes are compared through encode(), a byte-for-byte comparison of the two
        // configurations.
        EXPECT_EQ(read.value().encode().value(), expected.value().encode().value());
      } else {
        // Failures must compare equal as whole errors, not just by code.
        EXPECT_EQ(read.error(), expected.error());
      }
    }
  }
}

// Sizes are held by shared pointer. Each decode makes fresh ones, even for two equal sizes in one
// list.
TEST(ConfigurationReading, EachReadingMakesNewSizeObjects) {
  const std::string text = withSizes(R"([{"height":50,"width":320},{"height":50,"width":320}])");
  const auto first = VorlaneConfiguration::decode(text);
  const auto second = VorlaneConfiguration::decode(text);
  ASSERT_TRUE(first.ok() && second.ok());
  const auto& sizes = first.value().slots()[0].sizes();
  // The pointers are compared, not the sizes, so the two equal elements must be distinct objects.
  EXPECT_NE(sizes[0], sizes[1]);
  EXPECT_NE(sizes[0], second.value().slots()[0].sizes()[0]);
  // Two equal elements are two objects: a change to one leaves the other alone.
  sizes[0]->setWidth(728);
  EXPECT_EQ(sizes[1]->width(), 320);
  EXPECT_EQ(second.value().slots()[0].sizes()[0]->width(), 320);
}

}  // namespace
}  // namespace vorlane
