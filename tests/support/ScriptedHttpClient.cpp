/*
 * Implements the scripted HTTP client. Every GET or POST goes through accept(), which records it.
 * It then either keeps its completion in held_ at the same index or, when an automatic answer is
 * set, delivers it at once. Every completion runs through deliver() on a one-thread pool, so
 * answers arrive in the order given and never on the caller's thread. The destructor cancels what
 * is still held and then tears down the pool, which runs queued tasks before joining.
 */
#include "tests/support/ScriptedHttpClient.h"

#include <future>
#include <utility>

#include "platform/runtime/BackgroundPool.h"

namespace vorlane::testing {

using platform::HttpCompletion;
using platform::HttpResult;

// Posts one task and blocks until it runs to learn the pool's single thread id; capturing the
// promise by reference holds because get() waits for the task.
ScriptedHttpClient::ScriptedHttpClient() : callbacks_(std::make_unique<platform::ThreadPool>(1)) {
  std::promise<std::thread::id> id;
  callbacks_->post([&id] { id.set_value(std::this_thread::get_id()); });
  callbackThread_ = id.get_future().get();
}

ScriptedHttpClient::~ScriptedHttpClient() {
  // Completions are taken out under the lock and delivered after it, so one that calls into the
  // client does not deadlock.
  std::vector<HttpCompletion> cancelled;
  {
    std::lock_guard lock(mutex_);
    for (auto& completion : held_)
      if (completion) cancelled.push_back(std::move(*completion));
    held_.clear();
  }
  // Each cancelled request gets a result with no body and no response, only this error.
  platform::Error error{platform::kHttpErrorDomain, -999, "cancelled", {}};
  for (auto& completion : cancelled) deliver(std::move(completion), HttpResult{std::nullopt, std::nullopt, error});
  // Comes after the cancellations are posted, so they are delivered before the thread is joined.
  callbacks_.reset();  // runs what is queued, then joins
}

// A timeout of 0 records that none was given.
void ScriptedHttpClient::get(const std::string& url, platform::HttpHeaders headers, HttpCompletion completion) {
  get(url, std::move(headers), std::chrono::milliseconds(0), std::move(completion));
}

void ScriptedHttpClient::get(const std::string& url, platform::HttpHeaders headers, std::chrono::milliseconds timeout,
                             HttpCompletion completion) {
  accept(Request{"GET", url, std::move(headers), {}, timeout}, std::move(completion));
}

void ScriptedHttpClient::post(const std::string& url, platform::HttpHeaders headers, std::string body,
                              std::chrono::milliseconds timeout, HttpCompletion completion) {
  accept(Request{"POST", url, std::move(headers), std::move(body), timeout}, std::move(completion));
}

void ScriptedHttpClient::accept(Request request, HttpCompletion completion) {
  std::optional<HttpResult> answer;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
    answer = automaticAnswer_;
    // held_ gets one slot per request even when answered automatically (an empty one), so its
    // indices always match those of requests_.
    held_.emplace_back(answer ? std::nullopt : std::optional<HttpCompletion>(std::move(completion)));
    changed_.notify_all();  // under the lock: a waiter may destroy the client once it has it
  }
  // The automatic answer is copied for each request, so every request gets its own result.
  if (answer) deliver(std::move(completion), std::move(*answer));
}

void ScriptedHttpClient::deliver(HttpCompletion completion, HttpResult result) {
  callbacks_->post([completion = std::move(completion), result = std::move(result)]() mutable {
    completion(std::move(result));
  });
}

void ScriptedHttpClient::answerEveryRequestWith(HttpResult result) {
  std::lock_guard lock(mutex_);
  automaticAnswer_ = std::move(result);
}

void ScriptedHttpClient::holdRequests() {
  std::lock_guard lock(mutex_);
  automaticAnswer_.reset();
}

bool ScriptedHttpClient::answer(std::size_t index, HttpResult result) {
  HttpCompletion completion;
  {
    std::lock_guard lock(mutex_);
    // False for an index not yet made, one already answered, or one answered automatically.
    if (index >= held_.size() || !held_[index]) return false;
    completion = std::move(*held_[index]);
    held_[index].reset();
  }
  deliver(std::move(completion), std::move(result));
  return true;
}

bool ScriptedHttpClient::fail(std::size_t index, platform::Error error) {
  return answer(index, HttpResult{std::nullopt, std::nullopt, std::move(error)});
}

std::vector<ScriptedHttpClient::Request> ScriptedHttpClient::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t ScriptedHttpClient::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

bool ScriptedHttpClient::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate is checked first, so a count already reached returns true at once; accept()
  // wakes the wait.
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

// Relies on the single pool thread running tasks in order: this marker runs only after every
// delivery posted before it has returned.
void ScriptedHttpClient::waitUntilDelivered() {
  // Owned by the task too: set_value may still be returning when wait() does.
  auto done = std::make_shared<std::promise<void>>();
  auto delivered = done->get_future();
  callbacks_->post([done] { done->set_value(); });
  delivered.wait();
}

HttpResult ScriptedHttpClient::document(std::string body, long status, std::string url) {
  return HttpResult{std::move(body), platform::HttpResponse{status, {{"Content-Type", "application/json"}}, std::move(url)},
                    std::nullopt};
}

platform::Error ScriptedHttpClient::transportError(long code) {
  return platform::Error{platform::kHttpErrorDomain, code, "Could not connect to the server.", {}};
}

}  // namespace vorlane::testing
