/*
 * Backs Services::biddingClient with one process-wide slot, whose factory makes a
 * PrebidServerClient; setBiddingClient puts another client in that slot.
 */
#include "platform/Services.h"
#include "platform/bidding/PrebidServerClient.h"

namespace vorlane::platform {

namespace {
ServiceSlot<BiddingClient>& biddingClientSlot() {
  // Allocated once and never freed, so the slot outlives static destruction.
  static auto& slot = *new ServiceSlot<BiddingClient>([] { return std::make_shared<PrebidServerClient>(); });
  return slot;
}
}  // namespace

std::shared_ptr<BiddingClient> Services::biddingClient() { return biddingClientSlot().get(); }
void Services::setBiddingClient(std::shared_ptr<BiddingClient> client) { biddingClientSlot().set(std::move(client)); }

}  // namespace vorlane::platform
