#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace vorlane::platform {

class MainThread;
class BackgroundPool;
class HttpClient;
class KeyValueStore;
class WallClock;
class SystemLog;
class StandardOutput;
class AdServerBackend;
class BiddingClient;

// One slot of the registry: the installed implementation, or the default made on first
// use. Readers get a shared_ptr, so replacing an implementation never pulls it from
// under a caller that is still using it. Slots are never destroyed: threads of the
// platform may still reach them while the process exits.
template <class T>
class ServiceSlot {
 public:
  explicit ServiceSlot(std::function<std::shared_ptr<T>()> makeDefault)
      : makeDefault_(std::move(makeDefault)) {}

  std::shared_ptr<T> get() {
    std::lock_guard lock(mutex_);
    if (!value_) value_ = makeDefault_();
    return value_;
  }
  void set(std::shared_ptr<T> value) {
    {
      std::lock_guard lock(mutex_);
      value_.swap(value);
    }
    // The old implementation may be destroyed here, and its destructor may finish work
    // that reaches the registry again: never under the lock.
  }

 private:
  std::mutex mutex_;
  std::function<std::shared_ptr<T>()> makeDefault_;
  std::shared_ptr<T> value_;
};

// The registry through which the library reaches everything it stands on. A host app
// installs its own implementations before it starts the library; tests install fakes.
// Each getter makes the default implementation on first use. Setting nullptr brings the
// default back on the next use.
class Services {
 public:
  static std::shared_ptr<MainThread> mainThread();
  static void setMainThread(std::shared_ptr<MainThread>);

  static std::shared_ptr<BackgroundPool> backgroundPool();
  static void setBackgroundPool(std::shared_ptr<BackgroundPool>);

  static std::shared_ptr<HttpClient> httpClient();
  static void setHttpClient(std::shared_ptr<HttpClient>);

  static std::shared_ptr<KeyValueStore> keyValueStore();
  static void setKeyValueStore(std::shared_ptr<KeyValueStore>);

  static std::shared_ptr<WallClock> wallClock();
  static void setWallClock(std::shared_ptr<WallClock>);

  static std::shared_ptr<SystemLog> systemLog();
  static void setSystemLog(std::shared_ptr<SystemLog>);

  static std::shared_ptr<StandardOutput> standardOutput();
  static void setStandardOutput(std::shared_ptr<StandardOutput>);

  static std::shared_ptr<AdServerBackend> adServerBackend();
  static void setAdServerBackend(std::shared_ptr<AdServerBackend>);

  static std::shared_ptr<BiddingClient> biddingClient();
  static void setBiddingClient(std::shared_ptr<BiddingClient>);
};

}  // namespace vorlane::platform
