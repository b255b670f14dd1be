// The table of page files embedded in the executable: each entry is a path key ("/main.js") and
// the file's Brotli-compressed bytes. Generated at build time, never written at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vantrel::shell {

struct EmbeddedAsset {
  std::string_view key;
  std::span<const unsigned char> compressed;
};

// `slots[perfect_slot(key, displacement, count)]` is the only entry that can hold `key`.
struct AssetTable {
  const EmbeddedAsset* slots = nullptr;
  const std::uint32_t* displacement = nullptr;
  std::size_t count = 0;
};

// The entry whose key is exactly `key`, or null.
const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view key);

// The page files of dist/, compressed when the program was built.
const AssetTable& embedded_page_files();

}  // namespace vantrel::shell
