#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Services.h"
#include "platform/adserver/BannerView.h"
#include "platform/runtime/MainThread.h"
#include "vorlane/sdk/HeaderBiddingSdk.h"

namespace vorlane::testing {

// A header-bidding adapter the test drives. It records every bid request (the slot, the
// banner view and the thread it came on) and answers as scripted: during the call, later
// from a thread of its own, or only when the test releases it. It can also answer a second
// time, for the callers that must take only the first answer. Safe across threads.
//
// The last reference may go on any thread, its own included: what its thread uses lives in
// a state of its own. The destructor answers nothing that is still held.
class FakeBiddingAdapter : public HeaderBiddingSdk {
 public:
  enum class When {
    AtOnce,  // during performBidRequest, on the calling thread
    Later,   // after the call has returned, from the adapter's own thread
    Held,    // when the test calls release()
  };

  struct Script {
    When when = When::AtOnce;
    SdkResult result;
    // Delivered right after the first answer, through the same completion.
    std::optional<SdkResult> again;
  };

  struct Request {
    VorlaneAdSlot adSlot;
    std::shared_ptr<platform::BannerView> gamBanner;
    std::thread::id thread;
  };

  FakeBiddingAdapter() = default;  // answers at once with an empty result
  explicit FakeBiddingAdapter(Script script) { state_->script = std::move(script); }
  static std::shared_ptr<FakeBiddingAdapter> answering(When when, SdkResult result = {}) {
    return std::make_shared<FakeBiddingAdapter>(Script{when, std::move(result), std::nullopt});
  }

  ~FakeBiddingAdapter() override {
    {
      std::lock_guard lock(state_->mutex);
      state_->stopping = true;
    }
    state_->changed.notify_all();
    if (!worker_.joinable()) return;
    if (worker_.get_id() == std::this_thread::get_id())
      worker_.detach();  // an answer it gave let go of the last reference; it ends by itself
    else
      worker_.join();
  }

  FakeBiddingAdapter(const FakeBiddingAdapter&) = delete;
  FakeBiddingAdapter& operator=(const FakeBiddingAdapter&) = delete;

  // For the requests that come from now on.
  void setScript(Script script) {
    std::lock_guard lock(state_->mutex);
    state_->script = std::move(script);
  }

  void initializeSdk(std::shared_ptr<const VorlaneConfiguration>, std::function<void(SdkInitializationResult)> completion) override {
    completion(SdkInitializationResult::successful);
  }

  void performBidRequest(VorlaneAdSlot adSlot, std::shared_ptr<platform::BannerView> gamBanner,
                         std::function<void(SdkResult)> completion) override {
    Script script;
    {
      std::lock_guard lock(state_->mutex);
      state_->requests.push_back({std::move(adSlot), std::move(gamBanner), std::this_thread::get_id()});
      script = state_->script;
      if (script.when == When::Held) state_->held.push_back({std::move(completion), script});
      if (script.when == When::Later) {
        state_->later.push_back({std::move(completion), script});
        if (!worker_.joinable()) worker_ = std::thread([state = state_] { answerLater(*state); });
      }
      state_->changed.notify_all();
    }
    wakeMainThread();
    if (script.when == When::AtOnce) answer(*state_, completion, script);
  }

  std::vector<Request> requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
  }
  std::size_t requestCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests.size();
  }
  std::size_t heldCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->held.size();
  }
  // Whether `count` requests came within `timeout`. They come from the background pool.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->requests.size() >= count; });
  }

  // Whether `count` completion calls (second answers included) were made within `timeout`.
  bool waitForAnswers(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->answers >= count; });
  }

  // Answers the oldest held request on the calling thread, with its scripted result or
  // `result` when given; false when none is held.
  bool release(std::optional<SdkResult> result = std::nullopt) {
    Pending pending;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->held.empty()) return false;
      pending = std::move(state_->held.front());
      state_->held.pop_front();
    }
    if (result) pending.script.result = std::move(*result);
    answer(*state_, pending.completion, pending.script);
    return true;
  }

 private:
  struct Pending {
    std::function<void(SdkResult)> completion;
    Script script;
  };

  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    Script script;
    std::vector<Request> requests;
    std::deque<Pending> held;
    std::deque<Pending> later;
    std::size_t answers = 0;  // completion calls made, second answers included
    bool stopping = false;
  };

  static void answer(State& state, const std::function<void(SdkResult)>& completion, const Script& script) {
    completion(script.result);
    if (script.again) completion(*script.again);
    std::lock_guard lock(state.mutex);
    state.answers += script.again ? 2 : 1;
    state.changed.notify_all();  // under the lock: a waiter may destroy the adapter once it has it
  }

  // A request recorded off the main thread wakes a test that runs its loop until it came.
  static void wakeMainThread() {
    auto mainThread = platform::Services::mainThread();
    if (!mainThread->isCurrent()) mainThread->post([] {});
  }

  static void answerLater(State& state) {
    std::unique_lock lock(state.mutex);
    while (true) {
      state.changed.wait(lock, [&] { return state.stopping || !state.later.empty(); });
      if (state.later.empty()) return;  // stopping, with nothing left to answer
      Pending pending = std::move(state.later.front());
      state.later.pop_front();
      lock.unlock();
      answer(state, pending.completion, pending.script);
      pending = {};  // let go of what it holds (maybe the adapter) without the lock
      lock.lock();
    }
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::thread worker_;
};

}  // namespace vorlane::testing
