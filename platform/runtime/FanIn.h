#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/runtime/MainThread.h"

namespace vorlane::platform {

// Where a step goes on: posts the task somewhere (a pool, the main thread). An empty
// executor means "right here", on the thread that got there.
using Executor = std::function<void(Task)>;

// One child of a fan-out: it is handed a callback and calls it with its result, once,
// on any thread, during the call or later. Calls after the first are ignored.
template <class T>
using FanOutChild = std::function<void(std::function<void(T)> deliver)>;

// Starts every child (each through `startOn`), collects their results in the order they
// finish, and once the last one is in calls `done` with them through `continueOn`.
// With no children, `done` gets an empty list through `continueOn` at once.
template <class T>
void fanOutFanIn(std::vector<FanOutChild<T>> children, const Executor& startOn,
                 Executor continueOn, std::function<void(std::vector<T>)> done) {
  struct Join {
    std::mutex mutex;
    std::vector<T> results;
    std::size_t expected = 0;
    Executor continueOn;
    std::function<void(std::vector<T>)> done;

    void add(T value) {
      std::vector<T> all;
      {
        std::lock_guard lock(mutex);
        results.push_back(std::move(value));
        if (results.size() != expected) return;
        all = std::move(results);
      }
      // The last result is in: continue without holding the lock.
      auto finish = [done = std::move(done), all = std::move(all)]() mutable { done(std::move(all)); };
      if (continueOn)
        continueOn(std::move(finish));
      else
        finish();
    }
  };

  auto join = std::make_shared<Join>();
  join->expected = children.size();
  join->continueOn = std::move(continueOn);
  join->done = std::move(done);
  if (children.empty()) {
    join->expected = 0;
    auto finish = [join] { join->done({}); };
    if (join->continueOn)
      join->continueOn(std::move(finish));
    else
      finish();
    return;
  }
  join->results.reserve(children.size());
  for (auto& child : children) {
    auto deliver = [join, taken = std::make_shared<std::atomic<bool>>(false)](T value) {
      if (taken->exchange(true)) return;
      join->add(std::move(value));
    };
    auto start = [child = std::move(child), deliver = std::move(deliver)]() mutable {
      child(std::move(deliver));
    };
    if (startOn)
      startOn(std::move(start));
    else
      start();
  }
}

}  // namespace vorlane::platform
