/*
 * Keeps one process-wide screen, built on first call, and locks a mutex around every read and
 * write of its bounds.
 */
#include "platform/ui/Screen.h"

namespace vorlane::platform {

std::shared_ptr<Screen> Screen::main() {
  static const std::shared_ptr<Screen> screen = std::make_shared<Screen>();
  return screen;
}

CGRect Screen::bounds() const {
  std::lock_guard lock(mutex_);
  return bounds_;
}

void Screen::setBounds(CGRect bounds) {
  std::lock_guard lock(mutex_);
  bounds_ = bounds;
}

}  // namespace vorlane::platform
