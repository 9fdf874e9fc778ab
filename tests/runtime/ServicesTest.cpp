#include "platform/Services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "platform/runtime/BackgroundPool.h"

namespace vorlane::platform {
namespace {

// Replacing a service destroys the old one, whose destructor may finish queued work that
// reaches the registry again; that must not wait on the registry itself.
TEST(Services, ReplacingAServiceLetsTheOldOneFinishWorkThatUsesTheRegistry) {
  auto pool = std::make_shared<ThreadPool>(1);
  Services::setBackgroundPool(pool);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> reachedRegistry{false};
  pool->post([released] { released.wait(); });
  pool->post([&] {
    Services::backgroundPool();
    reachedRegistry = true;
  });
  std::weak_ptr<ThreadPool> watched = pool;
  pool.reset();  // the registry holds the last reference now

  std::thread replacer([] { Services::setBackgroundPool(nullptr); });  // runs the queue, then joins
  // Let the queue go on only once the old pool is being destroyed.
  while (!watched.expired()) std::this_thread::yield();
  release.set_value();
  replacer.join();
  EXPECT_TRUE(reachedRegistry);
  Services::setBackgroundPool(nullptr);
}

}  // namespace
}  // namespace vorlane::platform
