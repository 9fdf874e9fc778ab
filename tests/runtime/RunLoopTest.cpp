#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/runtime/BackgroundPool.h"
#include "platform/runtime/FanIn.h"
#include "platform/runtime/RunLoop.h"
#include "tests/support/CompletionLog.h"
#include "tests/support/LastRelease.h"

namespace vorlane::platform {
namespace {

TEST(RunLoop, RunsPostedTasksInOrderOnTheThreadThatDrains) {
  RunLoop loop;
  std::vector<int> order;
  loop.post([&] { order.push_back(1); });
  std::thread([&] { loop.post([&] { order.push_back(2); }); }).join();
  loop.post([&] { loop.post([&] { order.push_back(3); }); });
  EXPECT_EQ(loop.drain(), 4u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(loop.isCurrent());
  bool otherThreadIsMain = true;
  std::thread([&] { otherThreadIsMain = loop.isCurrent(); }).join();
  EXPECT_FALSE(otherThreadIsMain);
}

TEST(RunLoop, RunUntilWakesForTasksFromOtherThreadsAndGivesUpAtTheDeadline) {
  RunLoop loop;
  ThreadPool pool(2);
  std::atomic<bool> ran{false};
  pool.post([&] { loop.post([&] { ran = true; }); });
  EXPECT_TRUE(loop.runUntil([&] { return ran.load(); }));
  EXPECT_FALSE(loop.runUntil([] { return false; }, std::chrono::milliseconds(20)));
}

// A task may drop the last reference to its pool: the pool neither joins the worker it
// runs on nor drops the tasks queued behind it.
TEST(ThreadPool, TheLastReferenceMayGoInsideOneOfItsTasks) {
  for (unsigned workers : {1u, 3u}) {
    SCOPED_TRACE(workers);
    constexpr int kBehind = 8;
    testing::LastRelease release;
    testing::CompletionLog<std::thread::id> ran;
    std::promise<void> go;
    {
      auto pool = release.make<ThreadPool>(workers);
      ThreadPool* raw = pool.get();
      raw->post([pool = std::move(pool), go = go.get_future().share(), record = ran.recorder(-1)]() mutable {
        go.wait();  // until the tasks behind it are queued
        record(std::this_thread::get_id());
        pool.reset();
      });
      for (int i = 0; i < kBehind; ++i) raw->post([record = ran.recorder(i)] { record(std::this_thread::get_id()); });
      go.set_value();
    }
    const auto destroyedOn = release.waitDestroyed();
    ASSERT_TRUE(destroyedOn.has_value());
    ASSERT_TRUE(ran.waitFor(kBehind + 1));
    for (const auto& call : ran.calls())
      if (call.tag == -1) {
        EXPECT_EQ(call.value, *destroyedOn);
      }
  }
}

TEST(RunLoop, StopEndsRun) {
  RunLoop loop;
  int ran = 0;
  loop.post([&] { ++ran; });
  loop.post([&] { loop.stop(); });
  loop.run();
  EXPECT_EQ(ran, 1);
}

TEST(FanOutFanIn, CollectsInFinishingOrderTakesEachChildOnceAndContinuesOnTheExecutor) {
  RunLoop loop;
  std::vector<std::function<void(int)>> delivers(3);
  std::vector<FanOutChild<int>> children;
  for (int i = 0; i < 3; ++i)
    children.push_back([&, i](std::function<void(int)> deliver) { delivers[i] = deliver; });
  std::vector<int> got;
  bool done = false;
  fanOutFanIn<int>(std::move(children), nullptr, [&](Task t) { loop.post(std::move(t)); },
                   [&](std::vector<int> results) { got = results; done = true; });
  delivers[2](2);
  delivers[2](99);  // a second answer from the same child is ignored
  delivers[0](0);
  EXPECT_FALSE(done);
  delivers[1](1);
  EXPECT_FALSE(done);  // continues on the loop, not inline
  loop.drain();
  EXPECT_TRUE(done);
  EXPECT_EQ(got, (std::vector<int>{2, 0, 1}));
}

TEST(FanOutFanIn, NoChildrenContinuesAtOnce) {
  bool done = false;
  fanOutFanIn<int>({}, nullptr, nullptr, [&](std::vector<int> r) { done = r.empty(); });
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace vorlane::platform
