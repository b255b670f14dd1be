// A minimal perfect hash for the small, fixed key sets that are embedded at build time
// (hash-and-displace): the first hash picks a bucket, the bucket's displacement seeds the second
// hash, which picks the slot. A lookup is two hashes of the key and one comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace vantrel::shell {

// FNV-1a over the key's bytes, started from a seed so that each displacement gives another hash.
constexpr std::uint32_t asset_hash(std::string_view key, std::uint32_t seed) {
  std::uint32_t h = 2166136261u ^ (seed * 16777619u);
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  // Final mix so that nearby seeds give unrelated slots.
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  return h;
}

// The slot of `key` in a table of `count` slots with the given per-bucket displacements.
constexpr std::size_t perfect_slot(std::string_view key, const std::uint32_t* displacement,
                                   std::size_t count) {
  const std::size_t bucket = asset_hash(key, 0) % count;
  return asset_hash(key, displacement[bucket]) % count;
}

struct PerfectHashLayout {
  std::vector<std::uint32_t> displacement;  // one per bucket; as many buckets as keys
  std::vector<std::size_t> slot_of_key;     // the slot each input key lands in
};

// Finds displacements that place every key in its own slot. Fails on a repeated key.
Result<PerfectHashLayout> build_perfect_hash(const std::vector<std::string>& keys);

}  // namespace vantrel::shell
