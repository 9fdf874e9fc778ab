#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/store/InMemoryKeyValueStore.h"
#include "platform/store/SqliteKeyValueStore.h"
#include "tests/support/TemporaryFolder.h"

namespace vorlane::platform {
namespace {

// Makes the store under test; the SQLite one in a fresh temporary folder.
template <class Store>
struct Maker;

template <>
struct Maker<InMemoryKeyValueStore> {
  std::unique_ptr<KeyValueStore> make() { return std::make_unique<InMemoryKeyValueStore>(); }
};

template <>
struct Maker<SqliteKeyValueStore> {
  testing::TemporaryFolder folder;
  std::unique_ptr<KeyValueStore> make() { return std::make_unique<SqliteKeyValueStore>(folder.path("store.sqlite3")); }
};

template <class Store>
class KeyValueStoreContract : public ::testing::Test {
 protected:
  Maker<Store> maker;
  std::unique_ptr<KeyValueStore> store = maker.make();
};

using Stores = ::testing::Types<InMemoryKeyValueStore, SqliteKeyValueStore>;
TYPED_TEST_SUITE(KeyValueStoreContract, Stores);

TYPED_TEST(KeyValueStoreContract, AbsentKeyReadsAsNoneAndZero) {
  EXPECT_EQ(this->store->bytes("missing"), std::nullopt);
  EXPECT_EQ(this->store->doubleValue("missing"), 0);
}

TYPED_TEST(KeyValueStoreContract, BytesReadBackExactly) {
  const std::string binary("a\0b\xff\x80 \"'", 8);
  const std::string cases[] = {"{\"enabled\":true}", binary, "", std::string(100'000, 'x')};
  for (const auto& value : cases) {
    this->store->setBytes("key", value);
    EXPECT_EQ(this->store->bytes("key"), value);  // an empty value is present, not none
  }
}

TYPED_TEST(KeyValueStoreContract, DoublesReadBackBitForBit) {
  const double cases[] = {1'800'000'123.456789, -2.5, -0.0, INFINITY, 5e-324};
  for (double value : cases) {
    this->store->setDouble("time", value);
    double read = this->store->doubleValue("time");
    EXPECT_EQ(read, value);
    EXPECT_EQ(std::signbit(read), std::signbit(value));
  }
  this->store->setDouble("time", NAN);
  EXPECT_TRUE(std::isnan(this->store->doubleValue("time")));
}

TYPED_TEST(KeyValueStoreContract, WritingOneKindReplacesTheOther) {
  this->store->setBytes("key", "bytes");
  this->store->setDouble("key", 7);
  EXPECT_EQ(this->store->bytes("key"), std::nullopt);
  EXPECT_EQ(this->store->doubleValue("key"), 7);
  this->store->setBytes("key", "again");
  EXPECT_EQ(this->store->doubleValue("key"), 0);
  EXPECT_EQ(this->store->bytes("key"), "again");
}

TYPED_TEST(KeyValueStoreContract, RemoveTakesOnlyItsKey) {
  this->store->setBytes("cached_config", "{}");
  this->store->setDouble("cached_config_timestamp", 12);
  this->store->remove("cached_config");
  this->store->remove("never_written");
  EXPECT_EQ(this->store->bytes("cached_config"), std::nullopt);
  EXPECT_EQ(this->store->doubleValue("cached_config_timestamp"), 12);
  this->store->remove("cached_config_timestamp");
  EXPECT_EQ(this->store->doubleValue("cached_config_timestamp"), 0);
}

TYPED_TEST(KeyValueStoreContract, WritesMadeTogetherLandTogetherOrNotAtAll) {
  this->store->setBytes("cached_config", "old");
  this->store->setDouble("cached_config_timestamp", 1);
  this->store->writeTogether([](KeyValueStore::Batch& batch) {
    batch.setBytes("cached_config", "new");
    batch.setDouble("cached_config_timestamp", 2);
    batch.setDouble("cached_config_timestamp", 3);  // the later write to a key wins
  });
  EXPECT_EQ(this->store->bytes("cached_config"), "new");
  EXPECT_EQ(this->store->doubleValue("cached_config_timestamp"), 3);

  struct Interrupted {};
  EXPECT_THROW(this->store->writeTogether([](KeyValueStore::Batch& batch) {
    batch.setBytes("cached_config", "half");
    throw Interrupted{};
  }),
               Interrupted);
  EXPECT_EQ(this->store->bytes("cached_config"), "new");
  this->store->writeTogether([](KeyValueStore::Batch&) {});
  EXPECT_EQ(this->store->bytes("cached_config"), "new");
}

TYPED_TEST(KeyValueStoreContract, KeysAreDataNotSyntax) {
  const std::string keys[] = {"", "x'); DROP TABLE entries; --", "a\"b", "caf\u00e9", "%_*"};
  for (std::size_t i = 0; i < std::size(keys); ++i) this->store->setBytes(keys[i], std::to_string(i));
  for (std::size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(this->store->bytes(keys[i]), std::to_string(i)) << keys[i];
  EXPECT_EQ(this->store->bytes("%"), std::nullopt);  // no pattern matching
}

TYPED_TEST(KeyValueStoreContract, ThreadsWritingAtOnceLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kWrites = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kWrites; ++i) {
        this->store->setDouble("thread" + std::to_string(t), i);
        this->store->setBytes("shared", std::to_string(t));
        (void)this->store->bytes("shared");
      }
    });
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(this->store->doubleValue("thread" + std::to_string(t)), kWrites - 1);
  auto shared = this->store->bytes("shared");
  ASSERT_TRUE(shared.has_value());
  EXPECT_TRUE(*shared >= "0" && *shared < std::to_string(kThreads)) << *shared;
}

}  // namespace
}  // namespace vorlane::platform
