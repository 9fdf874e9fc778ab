#include <cmath>
#include <cstdint>
#include <cstdlib>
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

template <class T>
struct Tag {};

// Stands for a failure once the reading broke; readText() then reports the break.
Error broke() { return failure(ErrorCode::dataCorrupted, "the text ended the reading"); }

Error unexpectedKind(std::string_view expected, Kind found) {
  return failure(found == Kind::null ? ErrorCode::valueNotFound : ErrorCode::typeMismatch,
                 "expected " + std::string(expected) + " but found " +
                     std::string(platform::json::describeKind(found)));
}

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

// Reads `json` to its end when it is not of `expected` kind; the failure to report, or
// nullopt when it is of that kind and still to be read.
std::optional<Error> notOfKind(Reading& reading, value& json, Kind expected,
                               std::string_view expectedText) {
  const Kind kind = reading.kindOf(json);
  if (kind == Kind::unread) return broke();
  if (kind == expected) return std::nullopt;
  reading.skip(json);
  return unexpectedKind(expectedText, kind);
}

Result<bool> readValue(Reading& reading, value& json, Tag<bool>) {
  if (auto error = notOfKind(reading, json, Kind::boolean, expectedKind<bool>())) return *error;
  const auto boolean = reading.boolean(json);
  if (!boolean) return broke();
  return *boolean;
}

Result<std::int64_t> readValue(Reading& reading, value& json, Tag<std::int64_t>) {
  if (auto error = notOfKind(reading, json, Kind::number, expectedKind<std::int64_t>())) {
    return *error;
  }
  const auto literal = reading.numberLiteral(json);
  if (!literal) return broke();
  if (auto whole = platform::json::exactWholeNumber(*literal)) return *whole;
  constexpr std::size_t kShown = 40;
  const std::string shown = literal->size() > kShown
                                ? std::string(literal->substr(0, kShown)) + "..."
                                : std::string(*literal);
  const double nearest = std::strtod(std::string(*literal).c_str(), nullptr);
  return failure(ErrorCode::typeMismatch, std::trunc(nearest) == nearest
                                              ? "expected an integer within the signed 64-bit range but found " + shown
                                              : "expected an integer but found " + shown);
}

Result<std::string> readValue(Reading& reading, value& json, Tag<std::string>) {
  if (auto error = notOfKind(reading, json, Kind::string, expectedKind<std::string>())) {
    return *error;
  }
  const auto text = reading.string(json);
  if (!text) return broke();
  return std::string(*text);
}

Result<std::shared_ptr<VorlaneAdSize>> readValue(Reading&, value&, Tag<std::shared_ptr<VorlaneAdSize>>);
Result<VorlaneAdUnit> readValue(Reading&, value&, Tag<VorlaneAdUnit>);
Result<VorlaneAdUnitPath> readValue(Reading&, value&, Tag<VorlaneAdUnitPath>);
Result<VorlaneAdSlotPrebidParams> readValue(Reading&, value&, Tag<VorlaneAdSlotPrebidParams>);
Result<VorlaneAdSlotSdkParams> readValue(Reading&, value&, Tag<VorlaneAdSlotSdkParams>);
Result<VorlaneAdSlot> readValue(Reading&, value&, Tag<VorlaneAdSlot>);
Result<VorlanePrebidSdkConfig> readValue(Reading&, value&, Tag<VorlanePrebidSdkConfig>);
Result<VorlaneMetaSdkConfig> readValue(Reading&, value&, Tag<VorlaneMetaSdkConfig>);
Result<VorlaneInMobiSdkConfig> readValue(Reading&, value&, Tag<VorlaneInMobiSdkConfig>);
Result<VorlaneSdksConfig> readValue(Reading&, value&, Tag<VorlaneSdksConfig>);
Result<VorlaneConfiguration> readValue(Reading&, value&, Tag<VorlaneConfiguration>);

// A list fails at its first element that fails; the elements after it are only checked.
template <class Element>
Result<std::vector<Element>> readValue(Reading& reading, value& json, Tag<std::vector<Element>>) {
  if (auto error = notOfKind(reading, json, Kind::array, expectedKind<std::vector<Element>>())) {
    return *error;
  }
  std::vector<Element> list;
  std::optional<Error> failed;
  reading.forEachElement(json, [&](std::size_t index, value& elementJson) {
    if (failed) return reading.skip(elementJson);
    auto element = readValue(reading, elementJson, Tag<Element>{});
    if (element) {
      list.push_back(std::move(element).value());
    } else {
      failed = atIndex(element.error(), index);
    }
  });
  if (reading.broken()) return broke();
  if (failed) return *std::move(failed);
  return list;
}

// One member of a record as the text gave it, judged later.
template <class T>
struct Member {
  explicit Member(std::string_view name) : key(name) {}

  std::string_view key;
  bool seen = false;
  bool null = false;
  std::optional<Result<T>> read;

  void take(Reading& reading, value& json) {
    seen = true;
    read.reset();
    const Kind kind = reading.kindOf(json);
    null = kind == Kind::null;
    if (null) {
      reading.skip(json);
    } else if (kind != Kind::unread) {
      read.emplace(readValue(reading, json, Tag<T>{}));
    }
  }
};

// Missing, null or failed fails.
template <class T>
Result<T> required(Member<T>& member) {
  if (!member.seen) {
    return atKey(failure(ErrorCode::keyNotFound, "the required member is missing"), member.key);
  }
  if (member.null) return atKey(unexpectedKind(expectedKind<T>(), Kind::null), member.key);
  if (!member.read->ok()) return atKey(member.read->error(), member.key);
  return std::move(*member.read);
}

// Missing or null is absent; failed fails.
template <class T>
Result<std::optional<T>> optional(Member<T>& member) {
  if (!member.seen || member.null) return std::optional<T>();
  if (!member.read->ok()) return atKey(member.read->error(), member.key);
  return std::optional<T>(std::move(*member.read).value());
}

// Reads the object `json` into `members`, skipping keys that name none; a failure when
// `json` is not an object (or the reading broke).
template <class... T>
std::optional<Error> readObject(Reading& reading, value& json, Member<T>&... members) {
  if (auto error = notOfKind(reading, json, Kind::object, "an object")) return error;
  reading.forEachMember(json, [&](std::string_view key, value& memberJson) {
    const bool known = ((key == members.key && (members.take(reading, memberJson), true)) || ...);
    if (!known) reading.skip(memberJson);
  });
  if (reading.broken()) return broke();
  return std::nullopt;
}

// Reads each result in turn, returning the first failure; else makes the record.
#define VORLANE_TAKE(name, result) \
  auto name = (result);            \
  if (!name) return name.error()

Result<std::shared_ptr<VorlaneAdSize>> readValue(Reading& reading, value& json,
                                                 Tag<std::shared_ptr<VorlaneAdSize>>) {
  Member<std::int64_t> height{"height"}, width{"width"};
  if (auto error = readObject(reading, json, height, width)) return *error;
  VORLANE_TAKE(h, required(height));
  VORLANE_TAKE(w, required(width));
  return std::make_shared<VorlaneAdSize>(h.value(), w.value());
}

Result<VorlaneAdUnit> readValue(Reading& reading, value& json, Tag<VorlaneAdUnit>) {
  Member<std::string> position{"position"};
  if (auto error = readObject(reading, json, position)) return *error;
  VORLANE_TAKE(p, required(position));
  return VorlaneAdUnit(std::move(p).value());
}

Result<VorlaneAdUnitPath> readValue(Reading& reading, value& json, Tag<VorlaneAdUnitPath>) {
  Member<std::string> path{"path"};
  Member<VorlaneAdUnit> adUnit{"adUnit"};
  if (auto error = readObject(reading, json, path, adUnit)) return *error;
  VORLANE_TAKE(p, required(path));
  VORLANE_TAKE(u, required(adUnit));
  return VorlaneAdUnitPath(std::move(p).value(), std::move(u).value());
}

Result<VorlaneAdSlotPrebidParams> readValue(Reading& reading, value& json,
                                            Tag<VorlaneAdSlotPrebidParams>) {
  Member<std::string> storedImpressionPath{"storedImpressionPath"};
  if (auto error = readObject(reading, json, storedImpressionPath)) return *error;
  VORLANE_TAKE(s, required(storedImpressionPath));
  return VorlaneAdSlotPrebidParams(std::move(s).value());
}

Result<VorlaneAdSlotSdkParams> readValue(Reading& reading, value& json,
                                         Tag<VorlaneAdSlotSdkParams>) {
  Member<VorlaneAdSlotPrebidParams> prebid{"prebid"};
  if (auto error = readObject(reading, json, prebid)) return *error;
  VORLANE_TAKE(p, optional(prebid));
  return VorlaneAdSlotSdkParams(std::move(p).value());
}

Result<VorlaneAdSlot> readValue(Reading& reading, value& json, Tag<VorlaneAdSlot>) {
  Member<VorlaneAdUnitPath> adUnitPath{"adUnitPath"};
  Member<std::vector<std::shared_ptr<VorlaneAdSize>>> sizes{"sizes"};
  Member<VorlaneAdSlotSdkParams> sdk{"sdk"};
  if (auto error = readObject(reading, json, adUnitPath, sizes, sdk)) return *error;
  VORLANE_TAKE(a, required(adUnitPath));
  VORLANE_TAKE(z, required(sizes));
  VORLANE_TAKE(s, required(sdk));
  return VorlaneAdSlot(std::move(a).value(), std::move(z).value(), std::move(s).value());
}

Result<VorlanePrebidSdkConfig> readValue(Reading& reading, value& json,
                                         Tag<VorlanePrebidSdkConfig>) {
  Member<bool> enabled{"enabled"};
  Member<std::string> accountId{"accountId"}, prebidServerHost{"prebidServerHost"};
  if (auto error = readObject(reading, json, enabled, accountId, prebidServerHost)) return *error;
  VORLANE_TAKE(e, required(enabled));
  VORLANE_TAKE(a, required(accountId));
  VORLANE_TAKE(h, required(prebidServerHost));
  return VorlanePrebidSdkConfig(e.value(), std::move(a).value(), std::move(h).value());
}

template <class Section>
Result<Section> readEnabledOnly(Reading& reading, value& json) {
  Member<bool> enabled{"enabled"};
  if (auto error = readObject(reading, json, enabled)) return *error;
  VORLANE_TAKE(e, required(enabled));
  return Section(e.value());
}

Result<VorlaneMetaSdkConfig> readValue(Reading& reading, value& json, Tag<VorlaneMetaSdkConfig>) {
  return readEnabledOnly<VorlaneMetaSdkConfig>(reading, json);
}

Result<VorlaneInMobiSdkConfig> readValue(Reading& reading, value& json,
                                         Tag<VorlaneInMobiSdkConfig>) {
  return readEnabledOnly<VorlaneInMobiSdkConfig>(reading, json);
}

Result<VorlaneSdksConfig> readValue(Reading& reading, value& json, Tag<VorlaneSdksConfig>) {
  Member<VorlanePrebidSdkConfig> prebid{"prebid"};
  Member<VorlaneMetaSdkConfig> meta{"meta"};
  Member<VorlaneInMobiSdkConfig> inMobi{"inMobi"};
  if (auto error = readObject(reading, json, prebid, meta, inMobi)) return *error;
  VORLANE_TAKE(p, optional(prebid));
  VORLANE_TAKE(m, optional(meta));
  VORLANE_TAKE(i, optional(inMobi));
  return VorlaneSdksConfig(std::move(p).value(), std::move(m).value(), std::move(i).value());
}

Result<VorlaneConfiguration> readValue(Reading& reading, value& json, Tag<VorlaneConfiguration>) {
  Member<bool> enabled{"enabled"};
  Member<std::vector<VorlaneAdSlot>> slots{"slots"};
  Member<VorlaneSdksConfig> sdks{"sdks"};
  if (auto error = readObject(reading, json, enabled, slots, sdks)) return *error;
  VORLANE_TAKE(e, required(enabled));
  VORLANE_TAKE(l, required(slots));
  VORLANE_TAKE(s, required(sdks));
  return VorlaneConfiguration(e.value(), std::move(l).value(), std::move(s).value());
}

#undef VORLANE_TAKE

template <class T>
Result<T> readText(std::string_view text) {
  if (text.size() > VorlaneConfiguration::kMaxDocumentBytes) {
    return Error{platform::json::kJsonErrorDomain, static_cast<long>(ErrorCode::dataCorrupted),
                 "The given data was not read: " + std::to_string(text.size()) +
                     " bytes, above the limit of " +
                     std::to_string(VorlaneConfiguration::kMaxDocumentBytes) + " bytes.",
                 {}};
  }
  Reading reading(text);
  std::optional<Result<T>> result;
  reading.readTop([&](value& json) { result.emplace(readValue(reading, json, Tag<T>{})); });
  if (reading.broken()) return reading.error();
  return std::move(*result);
}

}  // namespace
}  // namespace vorlane::coding

namespace vorlane {

using coding::readText;
using platform::Result;

// Each record's public reading.
#define VORLANE_READ_FROM_TEXT(Record, Read) \
  Result<Read> Record::fromJson(std::string_view text) { return readText<Read>(text); }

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
