#include "tests/support/TestServices.h"

namespace vorlane::testing {

TestServices::TestServices() {
  platform::Services::setMainThread(mainLoop);
  platform::Services::setSystemLog(log);
  platform::Services::setWallClock(clock);
}

TestServices::~TestServices() {
  // Let work queued for the main thread finish with the fakes it was queued against.
  mainLoop->drain();
  platform::Services::setMainThread(nullptr);
  platform::Services::setSystemLog(nullptr);
  platform::Services::setWallClock(nullptr);
}

}  // namespace vorlane::testing
