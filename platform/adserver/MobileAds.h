#pragma once

#include <functional>

#include "platform/adserver/InitializationStatus.h"
#include "platform/adserver/VersionNumber.h"

namespace vorlane::platform {

// The ad-server client as a whole: its start and its version. Any thread.
class MobileAds {
 public:
  static constexpr VersionNumber kVersion{11, 13, 0};

  // The one instance of the process.
  static MobileAds& shared();

  // Starts the client through the installed AdServerBackend. Returns at once; the
  // completion (when given) runs once, later, on the main thread (posted through
  // Services::mainThread(), never inside this call) with the backend's status. Each call
  // starts again and answers again.
  void start(std::function<void(InitializationStatus)> completion);

  // 11.13.0.
  VersionNumber versionNumber() const { return kVersion; }

 private:
  MobileAds() = default;
};

}  // namespace vorlane::platform
