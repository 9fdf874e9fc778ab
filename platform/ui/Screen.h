#pragma once

#include <memory>
#include <mutex>

#include "platform/ui/Geometry.h"

namespace vorlane::platform {

// The device's screen. Its bounds are in points, origin (0, 0); the main screen starts at
// 390 by 844 (a phone held upright). Hosts and tests set the bounds to stand for another
// device or a rotation. Safe to use from any thread.
class Screen {
 public:
  static constexpr CGRect kDefaultBounds{{0, 0}, {390, 844}};

  // The one screen of the process; the same object on every call.
  static std::shared_ptr<Screen> main();

  CGRect bounds() const;
  // Views already laid out keep their frames; new ones (a view controller's view, a
  // window made without a frame) see the new bounds.
  void setBounds(CGRect bounds);

 private:
  mutable std::mutex mutex_;
  CGRect bounds_ = kDefaultBounds;
};

}  // namespace vorlane::platform
