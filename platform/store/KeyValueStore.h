#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorlane::platform {

// The app's key-value store: one per app, kept across launches. A key holds bytes or a
// double; writing either replaces what the key held. Every operation is safe across
// threads and processes and is durable when it returns; a crash leaves the previous
// value or the new one.
class KeyValueStore {
 public:
  // The writes of one writeTogether() call, in the order they are made.
  class Batch {
   public:
    virtual void setBytes(std::string_view key, std::string_view value) = 0;
    virtual void setDouble(std::string_view key, double value) = 0;

   protected:
    ~Batch() = default;
  };

  virtual ~KeyValueStore() = default;
  // The bytes stored under `key`; none when the key is absent or holds a double.
  virtual std::optional<std::string> bytes(std::string_view key) = 0;
  virtual void setBytes(std::string_view key, std::string_view value) = 0;
  // The double stored under `key`; 0 when the key is absent or holds bytes.
  virtual double doubleValue(std::string_view key) = 0;
  virtual void setDouble(std::string_view key, double value) = 0;
  virtual void remove(std::string_view key) = 0;
  // Runs `writes` and keeps what it wrote as one step, made durable once: readers and a
  // crash see all of it or none of it. `writes` must not call this store.
  virtual void writeTogether(const std::function<void(Batch&)>& writes) = 0;
};

}  // namespace vorlane::platform
