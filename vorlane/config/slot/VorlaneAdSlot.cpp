#include "vorlane/config/slot/VorlaneAdSlot.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "vorlane/config/CodingRule.h"
#include "vorlane/util/QuotedText.h"

namespace vorlane {

VorlaneAdSlot::VorlaneAdSlot(VorlaneAdUnitPath adUnitPath,
                             std::vector<std::shared_ptr<VorlaneAdSize>> sizes,
                             VorlaneAdSlotSdkParams sdk)
    : adUnitPath_(std::move(adUnitPath)), sizes_(std::move(sizes)), sdk_(std::move(sdk)) {}

platform::json::Value VorlaneAdSlot::toJson() const {
  platform::json::Value json = coding::objectWithRoom(3);
  json["adUnitPath"] = adUnitPath_.toJson();
  platform::json::Value sizes = platform::json::Value::array();
  // Through the size's own (replaceable) writing.
  for (const auto& size : sizes_) sizes.push_back(size->toJson());
  json["sizes"] = std::move(sizes);
  json["sdk"] = sdk_.toJson();
  return json;
}

platform::Result<VorlaneAdSlot> VorlaneAdSlot::fromJson(const platform::json::Value& json) {
  if (auto error = coding::expectObject(json)) return *std::move(error);
  auto adUnitPath = coding::requiredMember<VorlaneAdUnitPath>(json, "adUnitPath");
  if (!adUnitPath) return adUnitPath.error();
  auto sizes = coding::requiredMember<std::vector<std::shared_ptr<VorlaneAdSize>>>(json, "sizes");
  if (!sizes) return sizes.error();
  auto sdk = coding::requiredMember<VorlaneAdSlotSdkParams>(json, "sdk");
  if (!sdk) return sdk.error();
  return VorlaneAdSlot(std::move(adUnitPath).value(), std::move(sizes).value(),
                       std::move(sdk).value());
}

namespace {

// The dynamic type's own name, without namespaces, as Swift shows a class instance.
std::string typeName(const VorlaneAdSize& size) {
  const char* mangled = typeid(size).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  const std::string_view name = status == 0 && demangled ? demangled.get() : mangled;
  std::size_t start = 0;
  int templateDepth = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '<') ++templateDepth;
    if (name[i] == '>') --templateDepth;
    if (templateDepth == 0 && name.substr(i, 2) == "::") start = i + 2;
  }
  return std::string(name.substr(start));
}

}  // namespace

std::string describe(const VorlaneAdSlot& slot) {
  const auto& path = slot.adUnitPath();
  std::string out = "VorlaneAdSlot(adUnitPath: VorlaneAdUnitPath(path: " + quotedText(path.path()) +
                    ", adUnit: VorlaneAdUnit(position: " + quotedText(path.adUnit().position()) +
                    ")), sizes: [";
  bool first = true;
  for (const auto& size : slot.sizes()) {
    if (!first) out += ", ";
    first = false;
    out += size ? typeName(*size) : "nil";
  }
  out += "], sdk: VorlaneAdSlotSdkParams(prebid: ";
  if (const auto& prebid = slot.sdk().prebid()) {
    out += "Optional(VorlaneAdSlotPrebidParams(storedImpressionPath: " +
           quotedText(prebid->storedImpressionPath()) + "))";
  } else {
    out += "nil";
  }
  out += "))";
  return out;
}

}  // namespace vorlane
