/*
 * Reads JSON text into the configuration records. readText() refuses text above the size limit,
 * hands the rest to a Reading and reads the top value. Each record's read() overload checks the
 * value's kind, gathers its members through readObject() into Member holders, judges them with
 * required() or optional(), and only then builds the record. All readers share the one Reading:
 * once it breaks, every reader returns broke(), and readText() reports the Reading's own error
 * instead of any rule failure. decodeConfiguration() and each record's fromJson() go through
 * readText().
 */
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/OnDemand.h"
#include "vorlane/config/CodingRule.h"
#include "vorlane/config/VorlaneConfiguration.h"

// One pass over the text: each record's members are read where they stand, the last of
// a repeated key winning, and only then judged in member order, so the failure is the
// first member's that fails, wherever it stands in the text. A value that fails the rule
// is still read to its end: a fault of the text found later wins over it.
namespace vorlane::coding {
namespace {

using platform::json::Kind;
using platform::json::ondemand::value;
using platform::json::Reading;

// A failure of the value just read; null when it read well. Success builds no error.
using Failure = std::unique_ptr<Error>;

// A non-null Failure means failure, so a reader's success path returns nullptr and allocates
// nothing.
Failure failed(Error error) { return std::make_unique<Error>(std::move(error)); }

// Stands for a failure once the reading broke; readText() then reports the break.
Failure broke() { return failed(failure(ErrorCode::dataCorrupted, "the text ended the reading")); }

// A JSON null gives valueNotFound and any other wrong kind gives typeMismatch. For example, a
// string where an integer belongs reads "expected an integer but found " plus the kind's
// description.
Error unexpectedKind(std::string_view expected, Kind found) {
  return failure(found == Kind::null ? ErrorCode::valueNotFound : ErrorCode::typeMismatch,
                 "expected " + std::string(expected) + " but found " +
                     std::string(platform::json::describeKind(found)));
}

// Wording for messages, fixed at compile time; any type that is not bool, int64, string or vector
// gets "an object", which covers every record and std::shared_ptr<VorlaneAdSize>.
template <class T>
constexpr std::string_view expectedKind() {
  if constexpr (std::is_same_v<T, bool>) {
    return "a boolean";
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return "an integer";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "a string";
  } else if constexpr (IsVector<T>::value) {
    return "an array";
  } else {
    return "an object";
  }
}

// Returns the step's failure from the enclosing reader when it is non-null; otherwise the reader
// goes on to its next step.
#define VORLANE_CHECK(step) \
  if (auto stepFailure = (step)) return stepFailure

// Reads `json`, of kind `kind`, to its end when that is not `expected`, and fails.
Failure notOfKind(Reading& reading, value& json, Kind kind, Kind expected,
                  std::string_view expectedText) {
  // Kind::unread means the reading broke before the kind was known.
  if (kind == Kind::unread) return broke();
  if (kind == expected) return nullptr;
  // Reading past the value keeps the Reading positioned for the next member or element.
  reading.skip(json);
  return failed(unexpectedKind(expectedText, kind));
}

// Each read() reads `json`, whose kind is `kind`, into `out`.
Failure read(Reading& reading, value& json, Kind kind, std::optional<bool>& out) {
  VORLANE_CHECK(notOfKind(reading, json, kind, Kind::boolean, expectedKind<bool>()));
  const auto boolean = reading.boolean(json);
  // No boolean from a value already known to be a boolean means the reading broke.
  if (!boolean) return broke();
  out = *boolean;
  return nullptr;
}

Failure read(Reading& reading, value& json, Kind kind, std::optional<std::int64_t>& out) {
  VORLANE_CHECK(notOfKind(reading, json, kind, Kind::number, expectedKind<std::int64_t>()));
  // The number's raw text; exactWholeNumber() gives a value only for a whole number that fits in
  // int64.
  const auto literal = reading.numberLiteral(json);
  if (!literal) return broke();
  if (auto whole = platform::json::exactWholeNumber(*literal)) {
    out = *whole;
    return nullptr;
  }
  // Long literals are cut for the message: a 50-character literal shows its first 40 characters
  // followed by "...".
  constexpr std::size_t kShown = 40;
  const std::string shown = literal->size() > kShown
                                ? std::string(literal->substr(0, kShown)) + "..."
                                : std::string(*literal);
  // isWholeNumber() separates a whole number outside the int64 range from a literal with a
  // fraction, so each gets its own message.
  return failed(failure(ErrorCode::typeMismatch,
                        platform::json::isWholeNumber(*literal)
                            ? "expected an integer within the signed 64-bit range but found " + shown
                            : "expected an integer but found " + shown + ", which is not a whole number"));
}

Failure read(Reading& reading, value& json, Kind kind, std::optional<std::string>& out) {
  VORLANE_CHECK(notOfKind(reading, json, kind, Kind::string, expectedKind<std::string>()));
  const auto text = reading.string(json);
  if (!text) return broke();
  out.emplace(*text);
  return nullptr;
}

// Declared ahead because the list template looks up its element reader where it is defined, and
// records that contain other records call each other's readers.
Failure read(Reading&, value&, Kind, std::optional<std::shared_ptr<VorlaneAdSize>>&);
Failure read(Reading&, value&, Kind, std::optional<VorlaneAdUnit>&);
Failure read(Reading&, value&, Kind, std::optional<VorlaneAdUnitPath>&);
Failure read(Reading&, value&, Kind, std::optional<VorlaneAdSlotPrebidParams>&);
Failure read(Reading&, value&, Kind, std::optional<VorlaneAdSlotSdkParams>&);
Failure read(Reading&, value&, Kind, std::optional<VorlaneAdSlot>&);
Failure read(Reading&, value&, Kind, std::optional<VorlanePrebidSdkConfig>&);
Failure read(Reading&, value&, Kind, std::optional<VorlaneMetaSdkConfig>&);
Failure read(Reading&, value&, Kind, std::optional<VorlaneInMobiSdkConfig>&);
Failure read(Reading&, value&, Kind, std::optional<VorlaneSdksConfig>&);
Failure read(Reading&, value&, Kind, std::optional<VorlaneConfiguration>&);

// A list fails at its first element that fails; the elements after it are only checked.
template <class Element>
Failure read(Reading& reading, value& json, Kind kind, std::optional<std::vector<Element>>& out) {
  VORLANE_CHECK(notOfKind(reading, json, kind, Kind::array, expectedKind<std::vector<Element>>()));
  std::vector<Element> list;
  // Holds the first element's failure; once set, the remaining elements are only skipped.
  Failure failedElement;
  std::optional<Element> element;
  reading.forEachElement(json, [&](std::size_t index, value& elementJson) {
    if (failedElement) return reading.skip(elementJson);
    // The one optional is reused for every element and was moved from, so it is emptied before
    // each read.
    element.reset();
    if (auto elementFailure = read(reading, elementJson, reading.kindOf(elementJson), element)) {
      // atIndex() adds the element's position to the error's path; a failure in the third element
      // is reported at index 2.
      failedElement = failed(atIndex(*elementFailure, index));
    } else {
      list.push_back(std::move(*element));
    }
  });
  // A broken reading is checked before the element failure, so a fault in the text outranks a rule
  // failure.
  if (reading.broken()) return broke();
  if (failedElement) return failedElement;
  // The list is stored only when every element read well.
  out.emplace(std::move(list));
  return nullptr;
}

// One member of a record as the text gave it, judged later.
template <class T>
struct Member {
  explicit Member(std::string_view name) : key(name) {}

  // Points at the caller's string literal, which outlives the Member.
  std::string_view key;
  // True once the key appeared in the text, whatever its value.
  bool seen = false;
  // The value was a JSON null; got stays empty.
  bool null = false;
  std::optional<T> got;
  Failure failure;

  void take(Reading& reading, value& json) {
    seen = true;
    // Clearing both fields means a repeated key leaves no trace of its earlier value or failure.
    got.reset();
    failure.reset();
    const Kind kind = reading.kindOf(json);
    null = kind == Kind::null;
    if (null) {
      reading.skip(json);
    } else if (kind != Kind::unread) {
      failure = read(reading, json, kind, got);
    }
  }
};

// Missing, null or failed fails.
template <class T>
Failure required(const Member<T>& member) {
  if (!member.seen) {
    // A missing member is reported as keyNotFound, with the member's key in the path.
    return failed(atKey(failure(ErrorCode::keyNotFound, "the required member is missing"), member.key));
  }
  if (member.null) return failed(atKey(unexpectedKind(expectedKind<T>(), Kind::null), member.key));
  if (member.failure) return failed(atKey(*member.failure, member.key));
  return nullptr;
}

// Missing or null is absent (nothing got); failed fails.
template <class T>
Failure optional(const Member<T>& member) {
  // A member that is missing or null leaves got empty, so the caller's record receives no value
  // for that member.
  if (member.failure) return failed(atKey(*member.failure, member.key));
  return nullptr;
}

// Reads the object `json` into `members`, skipping keys that name none; a failure when
// `json` is not an object (or the reading broke).
template <class... T>
Failure readObject(Reading& reading, value& json, Kind kind, Member<T>&... members) {
  VORLANE_CHECK(notOfKind(reading, json, kind, Kind::object, "an object"));
  reading.forEachMember(json, [&](const Reading::RawKey& key, value& memberJson) {
    // The fold compares the raw key with each member's name in turn. take() runs only for the
    // first name that matches, because the comma expression makes each match true and stops the
    // ||.
    if (((key.is(members.key) && (members.take(reading, memberJson), true)) || ...)) return;
    // Only a key with escapes can still name a member.
    const auto text = key.text();
    if (!text) return;
    // Compares the decoded key text, with escapes resolved, against the same names.
    const bool known = ((*text == members.key && (members.take(reading, memberJson), true)) || ...);
    // A key that names no member is skipped so that the reading moves on to the next member.
    if (!known) reading.skip(memberJson);
  });
  // A member already taken may have left the reading broken; that break is reported here.
  if (reading.broken()) return broke();
  return nullptr;
}

Failure read(Reading& reading, value& json, Kind kind,
             std::optional<std::shared_ptr<VorlaneAdSize>>& out) {
  // Members are judged height first, so a size missing both members reports height.
  Member<std::int64_t> height{"height"}, width{"width"};
  VORLANE_CHECK(readObject(reading, json, kind, height, width));
  VORLANE_CHECK(required(height));
  VORLANE_CHECK(required(width));
  // Built as a shared object, because slots share their sizes.
  out.emplace(std::make_shared<VorlaneAdSize>(*height.got, *width.got));
  return nullptr;
}

Failure read(Reading& reading, value& json, Kind kind, std::optional<VorlaneAdUnit>& out) {
  Member<std::string> position{"position"};
  VORLANE_CHECK(readObject(reading, json, kind, position));
  VORLANE_CHECK(required(position));
  out.emplace(std::move(*position.got));
  return nullptr;
}

Failure read(Reading& reading, value& json, Kind kind, std::optional<VorlaneAdUnitPath>& out) {
  Member<std::string> path{"path"};
  Member<VorlaneAdUnit> adUnit{"adUnit"};
  VORLANE_CHECK(readObject(reading, json, kind, path, adUnit));
  // Judged path first, then adUnit.
  VORLANE_CHECK(required(path));
  VORLANE_CHECK(required(adUnit));
  out.emplace(std::move(*path.got), std::move(*adUnit.got));
  return nullptr;
}

Failure read(Reading& reading, value& json, Kind kind,
             std::optional<VorlaneAdSlotPrebidParams>& out) {
  Member<std::string> storedImpressionPath{"storedImpressionPath"};
  VORLANE_CHECK(readObject(reading, json, kind, storedImpressionPath));
  VORLANE_CHECK(required(storedImpressionPath));
  out.emplace(std::move(*storedImpressionPath.got));
  return nullptr;
}

Failure read(Reading& reading, value& json, Kind kind, std::optional<VorlaneAdSlotSdkParams>& out) {
  Member<VorlaneAdSlotPrebidParams> prebid{"prebid"};
  VORLANE_CHECK(readObject(reading, json, kind, prebid));
  // Prebid parameters may be missing or null; the record is then built without them.
  VORLANE_CHECK(optional(prebid));
  out.emplace(std::move(prebid.got));
  return nullptr;
}

// All three members are required; an sdk object with no prebid member still counts as present.
Failure read(Reading& reading, value& json, Kind kind, std::optional<VorlaneAdSlot>& out) {
  Member<VorlaneAdUnitPath> adUnitPath{"adUnitPath"};
  Member<std::vector<std::shared_ptr<VorlaneAdSize>>> sizes{"sizes"};
  Member<VorlaneAdSlotSdkParams> sdk{"sdk"};
  VORLANE_CHECK(readObject(reading, json, kind, adUnitPath, sizes, sdk));
  VORLANE_CHECK(required(adUnitPath));
  VORLANE_CHECK(required(sizes));
  VORLANE_CHECK(required(sdk));
  out.emplace(std::move(*adUnitPath.got), std::move(*sizes.got), std::move(*sdk.got));
  return nullptr;
}

Failure read(Reading& reading, value& json, Kind kind, std::optional<VorlanePrebidSdkConfig>& out) {
  Member<bool> enabled{"enabled"};
  Member<std::string> accountId{"accountId"}, prebidServerHost{"prebidServerHost"};
  VORLANE_CHECK(readObject(reading, json, kind, enabled, accountId, prebidServerHost));
  // Judged enabled, then accountId, then prebidServerHost, whatever their order in the text.
  VORLANE_CHECK(required(enabled));
  VORLANE_CHECK(required(accountId));
  VORLANE_CHECK(required(prebidServerHost));
  out.emplace(*enabled.got, std::move(*accountId.got), std::move(*prebidServerHost.got));
  return nullptr;
}

// Shared by the Meta and InMobi sections, whose only member is a required enabled.
template <class Section>
Failure readEnabledOnly(Reading& reading, value& json, Kind kind, std::optional<Section>& out) {
  Member<bool> enabled{"enabled"};
  VORLANE_CHECK(readObject(reading, json, kind, enabled));
  VORLANE_CHECK(required(enabled));
  out.emplace(*enabled.got);
  return nullptr;
}

Failure read(Reading& reading, value& json, Kind kind, std::optional<VorlaneMetaSdkConfig>& out) {
  return readEnabledOnly(reading, json, kind, out);
}

Failure read(Reading& reading, value& json, Kind kind, std::optional<VorlaneInMobiSdkConfig>& out) {
  return readEnabledOnly(reading, json, kind, out);
}

Failure read(Reading& reading, value& json, Kind kind, std::optional<VorlaneSdksConfig>& out) {
  Member<VorlanePrebidSdkConfig> prebid{"prebid"};
  Member<VorlaneMetaSdkConfig> meta{"meta"};
  Member<VorlaneInMobiSdkConfig> inMobi{"inMobi"};
  VORLANE_CHECK(readObject(reading, json, kind, prebid, meta, inMobi));
  // Any of the three sections may be absent or null; each one that is present must read well.
  VORLANE_CHECK(optional(prebid));
  VORLANE_CHECK(optional(meta));
  VORLANE_CHECK(optional(inMobi));
  out.emplace(std::move(prebid.got), std::move(meta.got), std::move(inMobi.got));
  return nullptr;
}

Failure read(Reading& reading, value& json, Kind kind, std::optional<VorlaneConfiguration>& out) {
  Member<bool> enabled{"enabled"};
  Member<std::vector<VorlaneAdSlot>> slots{"slots"};
  Member<VorlaneSdksConfig> sdks{"sdks"};
  VORLANE_CHECK(readObject(reading, json, kind, enabled, slots, sdks));
  VORLANE_CHECK(required(enabled));
  VORLANE_CHECK(required(slots));
  VORLANE_CHECK(required(sdks));
  out.emplace(*enabled.got, std::move(*slots.got), std::move(*sdks.got));
  return nullptr;
}

#undef VORLANE_CHECK

// `text` is a std::string_view, or a std::string&& that the reading takes.
template <class T, class Text>
Result<T> readText(Text&& text) {
  // Checked before any parsing. For example, 16 MiB plus one byte (16,777,217 bytes) is refused
  // with dataCorrupted in the JSON error domain.
  if (text.size() > VorlaneConfiguration::kMaxDocumentBytes) {
    return Error{platform::json::kJsonErrorDomain, static_cast<long>(ErrorCode::dataCorrupted),
                 "The given data was not read: " + std::to_string(text.size()) +
                     " bytes, above the limit of " +
                     std::to_string(VorlaneConfiguration::kMaxDocumentBytes) + " bytes.",
                 {}};
  }
  // A moved-in std::string becomes the Reading's own; a std::string_view is only borrowed, and its
  // text must outlive the Reading.
  Reading reading(std::forward<Text>(text));
  std::optional<T> result;
  Failure failure;
  reading.readTop([&](value& json) { failure = read(reading, json, reading.kindOf(json), result); });
  // The reading's own error is checked before the record's failure, so a text fault outranks a
  // rule failure.
  if (reading.broken()) return reading.error();
  if (failure) return std::move(*failure);
  return std::move(*result);
}

}  // namespace
}  // namespace vorlane::coding

namespace vorlane {

namespace coding {

// The bytes are moved into the Reading, so the document text is not copied again.
Result<VorlaneConfiguration> decodeConfiguration(std::string&& bytes) {
  return readText<VorlaneConfiguration>(std::move(bytes));
}

}  // namespace coding

using coding::readText;
using platform::Result;

// Each record's public reading.
#define VORLANE_READ_FROM_TEXT(Record, Read) \
  Result<Read> Record::fromJson(std::string_view text) { return readText<Read>(text); }

// The size record's fromJson() yields a std::shared_ptr, as slots hold it; each other record is
// read by value.
VORLANE_READ_FROM_TEXT(VorlaneAdSize, std::shared_ptr<VorlaneAdSize>)
VORLANE_READ_FROM_TEXT(VorlaneAdUnit, VorlaneAdUnit)
VORLANE_READ_FROM_TEXT(VorlaneAdUnitPath, VorlaneAdUnitPath)
VORLANE_READ_FROM_TEXT(VorlaneAdSlotPrebidParams, VorlaneAdSlotPrebidParams)
VORLANE_READ_FROM_TEXT(VorlaneAdSlotSdkParams, VorlaneAdSlotSdkParams)
VORLANE_READ_FROM_TEXT(VorlaneAdSlot, VorlaneAdSlot)
VORLANE_READ_FROM_TEXT(VorlanePrebidSdkConfig, VorlanePrebidSdkConfig)
VORLANE_READ_FROM_TEXT(VorlaneMetaSdkConfig, VorlaneMetaSdkConfig)
VORLANE_READ_FROM_TEXT(VorlaneInMobiSdkConfig, VorlaneInMobiSdkConfig)
VORLANE_READ_FROM_TEXT(VorlaneSdksConfig, VorlaneSdksConfig)
VORLANE_READ_FROM_TEXT(VorlaneConfiguration, VorlaneConfiguration)

#undef VORLANE_READ_FROM_TEXT

}  // namespace vorlane
