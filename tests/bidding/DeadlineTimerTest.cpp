#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/bidding/DeadlineTimer.h"
#include "tests/support/LastRelease.h"

namespace vorlane::platform {
namespace {

using namespace std::chrono_literals;

// What the timer ran, in order; the test waits for a count.
class Runs {
 public:
  std::function<void()> task(int tag) {
    return [this, tag] {
      std::lock_guard lock(mutex_);
      tags_.push_back(tag);
      changed_.notify_all();
    };
  }
  std::vector<int> waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 30s, [&] { return tags_.size() >= count; });
    return tags_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> tags_;
};

TEST(DeadlineTimerTest, RunsTasksInDeadlineOrderAndSkipsCancelledOnes) {
  Runs runs;
  DeadlineTimer timer;
  const auto now = DeadlineTimer::Clock::now();
  // Cancelled while it is the entry the timer waits for: the wait must not outlive it.
  timer.cancel(timer.schedule(now + 150ms, runs.task(99)));
  timer.cancel(12345);
  timer.schedule(now + 200ms, runs.task(3));
  timer.schedule(now + 100ms, runs.task(2));
  timer.schedule(now + 50ms, runs.task(1));
  EXPECT_EQ(runs.waitFor(3), (std::vector<int>{1, 2, 3}));
}

TEST(DeadlineTimerTest, ASoonerTaskWakesTheThreadFromALongerSleep) {
  Runs runs;
  DeadlineTimer timer;
  // The thread sleeps towards the hour: first with the task, then after its cancel.
  const auto far = timer.schedule(DeadlineTimer::Clock::now() + 1h, runs.task(99));
  timer.schedule(DeadlineTimer::Clock::now() + 10ms, runs.task(1));
  EXPECT_EQ(runs.waitFor(1), (std::vector<int>{1}));
  timer.cancel(far);
  timer.schedule(DeadlineTimer::Clock::now() + 2h, runs.task(98));
  timer.schedule(DeadlineTimer::Clock::now() + 10ms, runs.task(2));
  EXPECT_EQ(runs.waitFor(2), (std::vector<int>{1, 2}));
}

TEST(DeadlineTimerTest, DestroyingDropsWhatIsPending) {
  Runs runs;
  auto owned = std::make_shared<int>(0);
  {
    DeadlineTimer timer;
    timer.schedule(DeadlineTimer::Clock::now() + 1h, [owned, task = runs.task(1)] { task(); });
  }
  EXPECT_EQ(owned.use_count(), 1);
}

// A task may drop the last reference to its timer: the thread does not join itself, and
// what is still pending is dropped all the same.
TEST(DeadlineTimerTest, TheLastReferenceMayGoInsideOneOfItsTasks) {
  testing::LastRelease timerRelease;
  testing::LastRelease pendingRelease;
  Runs runs;
  std::thread::id ranOn;
  {
    auto timer = timerRelease.make<DeadlineTimer>();
    DeadlineTimer* raw = timer.get();
    raw->schedule(DeadlineTimer::Clock::now() + 1h, [pending = pendingRelease.make<int>(0)] {});
    raw->schedule(DeadlineTimer::Clock::now() + 10ms, [timer = std::move(timer), &ranOn, task = runs.task(1)]() mutable {
      ranOn = std::this_thread::get_id();
      timer.reset();
      task();
    });
  }
  EXPECT_EQ(runs.waitFor(1), (std::vector<int>{1}));
  EXPECT_EQ(timerRelease.waitDestroyed(), ranOn);
  EXPECT_TRUE(pendingRelease.waitDestroyed().has_value());
}

}  // namespace
}  // namespace vorlane::platform
