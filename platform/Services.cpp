/*
 * Defines the registry slots for the main thread, background pool, wall clock, system log and
 * standard output, and the Services getters and setters that forward to them. Each slot is reached
 * through a function, so it is built on the first getter or setter call, whatever order static
 * initialization takes across files.
 */
#include "platform/Services.h"

#include "platform/clock/WallClock.h"
#include "platform/log/StandardOutput.h"
#include "platform/log/SystemLog.h"
#include "platform/runtime/BackgroundPool.h"
#include "platform/runtime/RunLoop.h"

// The slots of the services whose default lives in another area are defined beside
// that default (net/, store/, adserver/, bidding/).

namespace vorlane::platform {

namespace {
// The function-local static is initialized once, even when first calls race. It is allocated with
// new and never deleted, so it survives static destruction. The default-making lambda runs only
// when a reader finds the slot empty.
ServiceSlot<MainThread>& mainThreadSlot() {
  static auto& slot = *new ServiceSlot<MainThread>([] { return std::make_shared<RunLoop>(); });
  return slot;
}
ServiceSlot<BackgroundPool>& backgroundPoolSlot() {
  static auto& slot = *new ServiceSlot<BackgroundPool>([] { return std::make_shared<ThreadPool>(); });
  return slot;
}
ServiceSlot<WallClock>& wallClockSlot() {
  static auto& slot = *new ServiceSlot<WallClock>([] { return std::make_shared<SystemWallClock>(); });
  return slot;
}
ServiceSlot<SystemLog>& systemLogSlot() {
  static auto& slot = *new ServiceSlot<SystemLog>([] { return std::make_shared<SyslogLog>(); });
  return slot;
}
ServiceSlot<StandardOutput>& standardOutputSlot() {
  static auto& slot = *new ServiceSlot<StandardOutput>([] { return std::make_shared<ProcessStandardOutput>(); });
  return slot;
}
}  // namespace

// Each setter passed nullptr empties its slot, so the next getter builds a fresh default rather
// than restoring the one replaced.
std::shared_ptr<MainThread> Services::mainThread() { return mainThreadSlot().get(); }
void Services::setMainThread(std::shared_ptr<MainThread> v) { mainThreadSlot().set(std::move(v)); }
std::shared_ptr<BackgroundPool> Services::backgroundPool() { return backgroundPoolSlot().get(); }
void Services::setBackgroundPool(std::shared_ptr<BackgroundPool> v) { backgroundPoolSlot().set(std::move(v)); }
std::shared_ptr<WallClock> Services::wallClock() { return wallClockSlot().get(); }
void Services::setWallClock(std::shared_ptr<WallClock> v) { wallClockSlot().set(std::move(v)); }
std::shared_ptr<SystemLog> Services::systemLog() { return systemLogSlot().get(); }
void Services::setSystemLog(std::shared_ptr<SystemLog> v) { systemLogSlot().set(std::move(v)); }
std::shared_ptr<StandardOutput> Services::standardOutput() { return standardOutputSlot().get(); }
void Services::setStandardOutput(std::shared_ptr<StandardOutput> v) { standardOutputSlot().set(std::move(v)); }

}  // namespace vorlane::platform
