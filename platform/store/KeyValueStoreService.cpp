#include <errno.h>  // program_invocation_short_name

#include "platform/Services.h"
#include "platform/store/SqliteKeyValueStore.h"

namespace vorlane::platform {

namespace {
ServiceSlot<KeyValueStore>& keyValueStoreSlot() {
  // One file per program: the host that wants another path installs its own store.
  static auto& slot = *new ServiceSlot<KeyValueStore>([] {
    return std::make_shared<SqliteKeyValueStore>(SqliteKeyValueStore::defaultPath(program_invocation_short_name));
  });
  return slot;
}
}  // namespace

std::shared_ptr<KeyValueStore> Services::keyValueStore() { return keyValueStoreSlot().get(); }
void Services::setKeyValueStore(std::shared_ptr<KeyValueStore> v) { keyValueStoreSlot().set(std::move(v)); }

}  // namespace vorlane::platform
