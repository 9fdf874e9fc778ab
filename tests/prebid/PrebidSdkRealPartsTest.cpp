#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/Services.h"
#include "platform/bidding/PrebidServerClient.h"
#include "platform/net/CurlHttpClient.h"
#include "tests/prebid/PrebidTestSupport.h"
#include "tests/support/CompletionLog.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ObservedHttpClient.h"
#include "tests/support/TestServices.h"
#include "vorlane/sdk/prebid/PrebidSdk.h"

namespace vorlane {
namespace {

// The set-up against a Prebid Server that takes the status request and never answers:
// the adapter's own auction time-out ends the wait.
TEST(PrebidSdkRealParts, ASilentStatusCheckEndsFailedOnceAtTheAuctionTimeOut) {
  testing::TestServices services;
  struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    void release() {
      {
        std::lock_guard lock(mutex);
        released = true;
      }
      changed.notify_all();
    }
  };
  auto hold = std::make_shared<Hold>();
  testing::LoopbackHttpServer silent;
  silent.routes().Get("/status", [hold](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(hold->mutex);
    hold->changed.wait_for(lock, std::chrono::seconds(60), [&] { return hold->released; });
    res.set_content("ok", "text/plain");
  });
  silent.start();
  struct Releaser {
    std::shared_ptr<Hold> hold;
    ~Releaser() { hold->release(); }  // before the server waits for its handler
  } releaser{hold};

  auto http = std::make_shared<testing::ObservedHttpClient>(std::make_shared<platform::CurlHttpClient>());
  platform::Services::setHttpClient(http);
  platform::Services::setBiddingClient(std::make_shared<platform::PrebidServerClient>());

  testing::CompletionLog<SdkInitializationResult> reports;
  PrebidSdk::shared()->initializeSdk(
      testing::configurationWith(VorlanePrebidSdkConfig(true, "acc", silent.url("/openrtb2/auction"))),
      reports.recorder());
  ASSERT_TRUE(reports.waitFor(1));
  hold->release();
  ASSERT_TRUE(http->waitForCompletions(1));  // the late answer, dropped

  ASSERT_EQ(reports.count(), 1u);
  EXPECT_EQ(reports.calls()[0].value, SdkInitializationResult::failed);
  EXPECT_EQ(services.log->lines(),
            (std::vector<std::string>{"vorlane [INFO] Initialize Prebid SDK with status: serverStatusWarning",
                                      "vorlane [WARNING] Prebid Server status checking warning"}));
  platform::Services::setBiddingClient(nullptr);
  platform::Services::setHttpClient(nullptr);
}

}  // namespace
}  // namespace vorlane
