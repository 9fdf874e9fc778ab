/*
 * Keeps the process-wide HttpClient in one slot, allocated once and never deleted, whose factory
 * makes a CurlHttpClient; setHttpClient() puts another client in that slot.
 */
#include "platform/Services.h"
#include "platform/net/CurlHttpClient.h"

namespace vorlane::platform {

namespace {
ServiceSlot<HttpClient>& httpClientSlot() {
  static auto& slot = *new ServiceSlot<HttpClient>([] { return std::make_shared<CurlHttpClient>(); });
  return slot;
}
}  // namespace

std::shared_ptr<HttpClient> Services::httpClient() { return httpClientSlot().get(); }
void Services::setHttpClient(std::shared_ptr<HttpClient> v) { httpClientSlot().set(std::move(v)); }

}  // namespace vorlane::platform
