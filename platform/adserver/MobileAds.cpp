/*
 * Holds the process-wide client instance and runs start through the backend, posting its status to
 * the main thread.
 */
#include "platform/adserver/MobileAds.h"

#include "platform/Services.h"
#include "platform/adserver/AdServerBackend.h"
#include "platform/runtime/MainThread.h"

namespace vorlane::platform {

MobileAds& MobileAds::shared() {
  // A function-local static, initialized once even when first reached from several threads.
  static MobileAds instance;
  return instance;
}

void MobileAds::start(std::function<void(InitializationStatus)> completion) {
  // The backend's start runs on the caller's thread and runs even when no completion is given.
  InitializationStatus status = Services::adServerBackend()->start();
  if (!completion) return;
  Services::mainThread()->post([completion = std::move(completion), status = std::move(status)] {
    completion(status);
  });
}

}  // namespace vorlane::platform
