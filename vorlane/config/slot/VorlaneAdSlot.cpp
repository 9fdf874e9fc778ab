/*
 * Builds the ad slot value from its path, shared size objects and SDK parameters, writes it as
 * JSON by handing each part to its own toJson, and renders its debug text for log lines.
 */
#include "vorlane/config/slot/VorlaneAdSlot.h"

#include <typeinfo>

#include "vorlane/config/CodingRule.h"
#include "platform/text/QuotedText.h"
#include "vorlane/util/TypeName.h"

namespace vorlane {

VorlaneAdSlot::VorlaneAdSlot(VorlaneAdUnitPath adUnitPath,
                             std::vector<std::shared_ptr<VorlaneAdSize>> sizes,
                             VorlaneAdSlotSdkParams sdk)
    : adUnitPath_(std::move(adUnitPath)), sizes_(std::move(sizes)), sdk_(std::move(sdk)) {}

platform::json::Value VorlaneAdSlot::toJson() const {
  platform::json::Value json = coding::objectWithRoom(3);
  json["adUnitPath"] = adUnitPath_.toJson();
  // An array even when the slot has no sizes, so "sizes" is written as [] rather than left out.
  platform::json::Value sizes = platform::json::Value::array();
  // Through the size's own (replaceable) writing.
  for (const auto& size : sizes_) sizes.push_back(size->toJson());
  json["sizes"] = std::move(sizes);
  json["sdk"] = sdk_.toJson();
  return json;
}


// Builds the text piece by piece in the fixed member order path, sizes, sdk; every text goes
// through quotedText, so quotes and control characters come out escaped.
std::string describe(const VorlaneAdSlot& slot) {
  const auto& path = slot.adUnitPath();
  std::string out = "VorlaneAdSlot(adUnitPath: VorlaneAdUnitPath(path: " + platform::quotedText(path.path()) +
                    ", adUnit: VorlaneAdUnit(position: " + platform::quotedText(path.adUnit().position()) +
                    ")), sizes: [";
  bool first = true;
  for (const auto& size : slot.sizes()) {
    if (!first) out += ", ";
    first = false;
    // A null element prints as nil instead of being dereferenced.
    if (!size) {
      out += "nil";
      continue;
    }
    const VorlaneAdSize& shown = *size;  // typeid of a plain reference: no call inside
    // Uses the dynamic type, since VorlaneAdSize has virtual members, so a derived size prints
    // under its own class name rather than VorlaneAdSize.
    out += unqualifiedTypeName(typeid(shown));
  }
  out += "], sdk: VorlaneAdSlotSdkParams(prebid: ";
  // Present Prebid parameters are wrapped in Optional(...) and absent ones print nil, in the
  // platform's form for optionals.
  if (const auto& prebid = slot.sdk().prebid()) {
    out += "Optional(VorlaneAdSlotPrebidParams(storedImpressionPath: " +
           platform::quotedText(prebid->storedImpressionPath()) + "))";
  } else {
    out += "nil";
  }
  out += "))";
  return out;
}

}  // namespace vorlane
