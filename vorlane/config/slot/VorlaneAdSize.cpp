#include "vorlane/config/slot/VorlaneAdSize.h"

#include "vorlane/config/CodingRule.h"

namespace vorlane {

VorlaneAdSize::VorlaneAdSize(std::int64_t height, std::int64_t width)
    : height_(height), width_(width) {}

std::int64_t VorlaneAdSize::height() const { return height_; }
void VorlaneAdSize::setHeight(std::int64_t height) { height_ = height; }
std::int64_t VorlaneAdSize::width() const { return width_; }
void VorlaneAdSize::setWidth(std::int64_t width) { width_ = width; }

namespace {
// Width first, then height, each through the replaceable reads: a derived class decides
// the numbers. Not through toCGSize(), which a derived class may replace on its own.
platform::CGSize sizeOf(const VorlaneAdSize& size) {
  const auto width = static_cast<double>(size.width());
  const auto height = static_cast<double>(size.height());
  return platform::CGSize{width, height};
}
}  // namespace

platform::AdSize VorlaneAdSize::toAdSize() const { return platform::AdSize{sizeOf(*this), 0}; }

platform::CGSize VorlaneAdSize::toCGSize() const { return sizeOf(*this); }

platform::json::Value VorlaneAdSize::toJson() const {
  platform::json::Value json = coding::objectWithRoom(2);
  json["height"] = height();
  json["width"] = width();
  return json;
}

}  // namespace vorlane
