#pragma once

#include <cstdint>
#include <string_view>
#include <memory>

#include "platform/Result.h"
#include "platform/adserver/AdSize.h"
#include "platform/json/Json.h"
#include "platform/ui/Geometry.h"

namespace vorlane {

// One ad size of a slot, in points. A shared reference object: every copy of a slot (and
// of a configuration that holds it) refers to the same size objects, so a change made
// through one is seen through all. Every operation may be replaced by a derived class;
// conversions and writing read the numbers only through height() and width().
class VorlaneAdSize {
 public:
  VorlaneAdSize(std::int64_t height, std::int64_t width);
  virtual ~VorlaneAdSize() = default;

  virtual std::int64_t height() const;
  virtual void setHeight(std::int64_t height);
  virtual std::int64_t width() const;
  virtual void setWidth(std::int64_t width);

  // The ad-server client's size: width by height as doubles, flags 0 (as its standard
  // sizes carry), so 320 by 50 is exactly its standard banner.
  virtual platform::AdSize toAdSize() const;
  // Width, then height.
  virtual platform::CGSize toCGSize() const;

  // {"height": …, "width": …}
  virtual platform::json::Value toJson() const;
  // A new object from {"height": integer, "width": integer}; unknown keys are skipped.
  // Reads a JSON text that holds one object, under the coding rule.
  static platform::Result<std::shared_ptr<VorlaneAdSize>> fromJson(std::string_view text);

 private:
  std::int64_t height_;
  std::int64_t width_;
};

}  // namespace vorlane
