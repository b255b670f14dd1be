/*
 * Builds the hash-and-displace layout: keys are grouped by their seed-0 hash into as many buckets
 * as there are keys. Then each bucket, crowded ones first, searches for the smallest displacement
 * that sends all its keys to distinct free slots.
 */
#include "shell/perfect_hash.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace vantrel::shell {

Result<PerfectHashLayout> build_perfect_hash(const std::vector<std::string>& keys) {
  const std::size_t n = keys.size();
  if (std::set<std::string>(keys.begin(), keys.end()).size() != n) {
    return err("构建资源哈希表失败: 重复的键");
  }
  PerfectHashLayout layout;
  layout.displacement.assign(n, 0);
  layout.slot_of_key.assign(n, 0);
  // Returning here avoids taking a modulo by zero.
  if (n == 0) return layout;

  std::vector<std::vector<std::size_t>> buckets(n);
  for (std::size_t i = 0; i < n; ++i) buckets[asset_hash(keys[i], 0) % n].push_back(i);
  // Crowded buckets first: they are the hardest to place while most slots are still free.
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return buckets[a].size() > buckets[b].size();
  });

  std::vector<bool> taken(n, false);
  for (std::size_t b : order) {
    if (buckets[b].empty()) continue;
    bool placed = false;
    // The search starts at 1, and empty buckets keep 0, a value perfect_slot never reads for any
    // key of the set.
    for (std::uint32_t d = 1; d < 10'000'000 && !placed; ++d) {
      std::vector<std::size_t> slots;
      for (std::size_t k : buckets[b]) {
        const std::size_t s = asset_hash(keys[k], d) % n;
        if (taken[s] || std::find(slots.begin(), slots.end(), s) != slots.end()) break;
        slots.push_back(s);
      }
      // A bucket is placed whole or not at all: a partial set of slots is discarded, and taken
      // stays unchanged.
      if (slots.size() != buckets[b].size()) continue;
      for (std::size_t j = 0; j < slots.size(); ++j) {
        taken[slots[j]] = true;
        layout.slot_of_key[buckets[b][j]] = slots[j];
      }
      layout.displacement[b] = d;
      placed = true;
    }
    if (!placed) return err("构建资源哈希表失败: 找不到无冲突的位移");
  }
  return layout;
}

}  // namespace vantrel::shell
