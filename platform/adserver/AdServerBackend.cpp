/*
 * Holds the registry slot for the ad-server backend, whose default is a LocalAdServerBackend, and
 * the base start(), which reports one adapter as ready.
 */
#include "platform/adserver/AdServerBackend.h"

#include "platform/Services.h"
#include "platform/adserver/LocalAdServerBackend.h"

namespace vorlane::platform {

namespace {
ServiceSlot<AdServerBackend>& adServerBackendSlot() {
  static auto& slot = *new ServiceSlot<AdServerBackend>([] { return std::make_shared<LocalAdServerBackend>(); });
  return slot;
}
}  // namespace

std::shared_ptr<AdServerBackend> Services::adServerBackend() { return adServerBackendSlot().get(); }
void Services::setAdServerBackend(std::shared_ptr<AdServerBackend> v) {
  adServerBackendSlot().set(std::move(v));
}

InitializationStatus AdServerBackend::start() {
  InitializationStatus status;
  // The status built here holds exactly this one entry, keyed vorlane.adserver.
  status.adapterStatusesByClassName["vorlane.adserver"] = {AdapterStatus::State::Ready, "Ready", 0};
  return status;
}

}  // namespace vorlane::platform
