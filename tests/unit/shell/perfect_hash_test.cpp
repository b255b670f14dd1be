/*
 * Tests the perfect hash behind asset tables. build_perfect_hash gives each distinct key its own
 * slot plus a displacement array. perfect_slot recomputes a key's slot from those displacements
 * alone. find_asset then compares the whole stored key, so any other string lands on some slot yet
 * still misses. An empty key list builds; a repeated key makes the build fail.
 */
#include <gtest/gtest.h>

#include <set>

#include "shell/asset_table.h"
#include "shell/perfect_hash.h"

using namespace vantrel::shell;

TEST(PerfectHash, EveryKeyGetsItsOwnSlot) {
  for (std::size_t n : {1u, 2u, 3u, 7u, 64u, 500u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i) keys.push_back("/file" + std::to_string(i) + ".js");
    auto layout = build_perfect_hash(keys);
    ASSERT_TRUE(layout.ok()) << n;
    std::set<std::size_t> slots(layout->slot_of_key.begin(), layout->slot_of_key.end());
    EXPECT_EQ(slots.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      // The displacements and key count alone must reproduce the slot the builder assigned.
      EXPECT_EQ(perfect_slot(keys[i], layout->displacement.data(), n), layout->slot_of_key[i]);
    }
  }
}

TEST(PerfectHash, RepeatedKeyFails) {
  EXPECT_FALSE(build_perfect_hash({"/a", "/b", "/a"}).ok());
  EXPECT_TRUE(build_perfect_hash({}).ok());
}

TEST(PerfectHash, LookupComparesTheWholeKey) {
  const std::vector<std::string> keys{"/index.html", "/main.js", "/styles.css"};
  auto layout = build_perfect_hash(keys);
  ASSERT_TRUE(layout.ok());
  std::vector<EmbeddedAsset> slots(keys.size());
  // Each entry is placed at its builder-chosen slot, as an embedded table is laid out.
  for (std::size_t i = 0; i < keys.size(); ++i) slots[layout->slot_of_key[i]].key = keys[i];
  const AssetTable table{slots.data(), layout->displacement.data(), keys.size()};
  for (const std::string& k : keys) {
    ASSERT_NE(find_asset(table, k), nullptr);
    EXPECT_EQ(find_asset(table, k)->key, k);
  }
  for (std::string_view other : {"", "/", "/main.j", "/main.jss", "/Main.js", "main.js"}) {
    EXPECT_EQ(find_asset(table, other), nullptr) << other;
  }
  EXPECT_EQ(find_asset(AssetTable{}, "/main.js"), nullptr);
}
