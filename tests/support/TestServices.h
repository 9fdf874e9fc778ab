#pragma once

#include <memory>

#include "platform/Services.h"
#include "platform/runtime/RunLoop.h"
#include "tests/support/CapturingLog.h"
#include "tests/support/FakeClock.h"

namespace vorlane::testing {

// Installs a run loop bound to the test's thread (the test drives it), a capturing log
// and a fake clock; the destructor puts the defaults back. Other services stay as they
// are unless the test installs its own.
class TestServices {
 public:
  TestServices();
  ~TestServices();
  TestServices(const TestServices&) = delete;
  TestServices& operator=(const TestServices&) = delete;

  std::shared_ptr<platform::RunLoop> mainLoop = std::make_shared<platform::RunLoop>();
  std::shared_ptr<CapturingLog> log = std::make_shared<CapturingLog>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
};

}  // namespace vorlane::testing
