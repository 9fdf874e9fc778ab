#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/CompletionLog.h"

namespace vorlane::testing {
namespace {

// Under ThreadSanitizer this catches a log that is still being touched by the completion
// after the waiter has seen the call and destroyed it.
TEST(CompletionLog, MayBeDestroyedAsSoonAsTheWaitIsOver) {
  for (int round = 0; round < 200; ++round) {
    auto log = std::make_unique<CompletionLog<int>>();
    auto completion = log->recorder();
    std::thread caller([&completion, round] { completion(round); });
    ASSERT_TRUE(log->waitFor(1));
    EXPECT_EQ(log->calls().at(0).value, round);
    log.reset();
    caller.join();
  }
}

}  // namespace
}  // namespace vorlane::testing
