/*
 * Stands in for the system log in tests: each write is appended under one mutex and the readers
 * return copies, so a test can inspect entries while other threads keep writing.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/log/SystemLog.h"

namespace vorlane::testing {

// Keeps every entry written to the system log, in order. Safe across threads.
class CapturingLog : public platform::SystemLog {
 public:
  struct Entry {
    platform::LogLevel level;
    std::string line;
  };

  void write(platform::LogLevel level, std::string_view line) override {
    std::lock_guard lock(mutex_);
    // The view is copied into an owned string, since the caller's buffer need not outlive the
    // call.
    entries_.push_back({level, std::string(line)});
  }
  std::vector<Entry> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : entries_) out.push_back(e.line);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 private:
  // Mutable so the const readers can lock it.
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace vorlane::testing
