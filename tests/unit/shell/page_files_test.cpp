/*
 * Checks how page files are served from an asset table. serve_page_file decodes percent escapes,
 * drops a trailing "/", and looks the key up. It then tries ".html", "/index.html" and finally the
 * start page, reporting a fallback through one callback line. The fixture table is compared byte
 * for byte with tests/unit/shell/fixture, found through VANTREL_SOURCE_DIR, and the built-in table
 * with dist/. Entries are held compressed, so an entry that fails to decode is served as missing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "shell/asset_table.h"
#include "shell/brotli_decode.h"
#include "shell/page_files.h"

namespace vantrel::shell {
// Declared here without a header; its table holds the files of tests/unit/shell/fixture, as
// ServedBytesEqualTheSourceFiles checks.
const AssetTable& fixture_files();
}

using namespace vantrel::shell;

namespace {

// Binary mode keeps the bytes exact for comparison with decoded content; a file that cannot be
// opened yields an empty string, not an error.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path source_dir() {
  const char* dir = std::getenv("VANTREL_SOURCE_DIR");
  // Without the variable, paths resolve against the working directory, so the tests then need to
  // run from the source root.
  return dir ? dir : ".";
}

// key stays empty when serving failed; missing_lines collects what the fallback callback reported.
struct Served {
  std::string key;
  std::vector<std::string> missing_lines;
};

Served serve(const AssetTable& table, std::string_view path) {
  Served out;
  // Every reported line is recorded so a test can count them: zero for a direct hit, one for any
  // fallback.
  auto file = serve_page_file(table, path,
                              [&](const std::string& line) { out.missing_lines.push_back(line); });
  EXPECT_TRUE(file.ok()) << path;
  if (file.ok()) out.key = file->key;
  return out;
}

TEST(PageFiles, LookupWithFallbacks) {
  struct Case {
    std::string_view path, key;
    bool fell_back;
  };
  // For example, "/docs" has no exact entry, so "/docs.html" is tried, found and served with one
  // missing line.
  const Case cases[] = {
      {"/", "/index.html", false},
      {"", "/index.html", false},
      {"/index.html", "/index.html", false},
      {"/main.js", "/main.js", false},
      {"/main.js/", "/main.js", false},   // a trailing "/" is dropped
      {"/ma%69n.js", "/main.js", false},  // percent-decoded
      {"/a%20b.txt", "/a b.txt", false},
      {"/docs", "/docs.html", true},          // first fallback: ".html"
      {"/guide", "/guide/index.html", true},  // second: "/index.html"
      {"/guide/", "/guide/index.html", true},
      {"/nothing/here.js", "/index.html", true},  // last: the start page
      {"/%zz", "/index.html", true},              // a broken escape stays as it is
      {"/MAIN.JS", "/index.html", true},          // keys are exact
      {"/corrupt.js", "/index.html", true},       // an entry that does not decode is missing
  };
  for (const Case& c : cases) {
    Served s = serve(fixture_files(), c.path);
    EXPECT_EQ(s.key, c.key) << c.path;
    // One line is expected even when several fallbacks are passed over, as for "/nothing/here.js",
    // which ends at the start page.
    EXPECT_EQ(s.missing_lines.size(), c.fell_back ? 1u : 0u) << c.path;
  }
}

TEST(PageFiles, MissingLineNamesTheFileAndTheFirstFallback) {
  Served s = serve(fixture_files(), "/orders");
  ASSERT_EQ(s.missing_lines.size(), 1u);
  // The line names the path without its leading "/" and only the first candidate tried.
  EXPECT_EQ(s.missing_lines[0], "Asset `orders` not found; fallback to orders.html");
}

TEST(PageFiles, ServedBytesEqualTheSourceFiles) {
  const auto dir = source_dir() / "tests/unit/shell/fixture";
  for (const char* name : {"index.html", "main.js", "docs.html", "guide/index.html"}) {
    // A null callback is accepted when the missing lines are not wanted.
    auto file = serve_page_file(fixture_files(), std::string("/") + name, nullptr);
    ASSERT_TRUE(file.ok()) << name;
    EXPECT_EQ(file->content, read_file(dir / name)) << name;
  }
  auto js = serve_page_file(fixture_files(), "/main.js", nullptr);
  EXPECT_EQ(js->mime_type, "text/javascript");
  auto fallback = serve_page_file(fixture_files(), "/nope.css", nullptr);
  EXPECT_EQ(fallback->mime_type, "text/html");  // the type of what is served, not of the request
}

TEST(PageFiles, CorruptEntryIsFoundButDoesNotDecode) {
  // find_asset returns the raw stored entry, so corrupt.js is found here even though
  // serve_page_file treats it as missing.
  const EmbeddedAsset* entry = find_asset(fixture_files(), "/corrupt.js");
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(brotli_decode(entry->compressed).ok());
}

TEST(PageFiles, NoStartPageIsAnError) {
  const AssetTable empty{};
  // With no entries even the start-page fallback has nothing to return, so serving fails rather
  // than yielding an empty file.
  auto file = serve_page_file(empty, "/", nullptr);
  EXPECT_FALSE(file.ok());
}

// The page built into the program is dist/ as it was at build time.
TEST(PageFiles, EmbeddedPageMatchesDist) {
  const auto dist = source_dir() / "dist";
  // Skips instead of failing when dist/ has not been built.
  if (!std::filesystem::exists(dist / "main.js")) GTEST_SKIP() << "dist/ holds no page yet";
  auto script = serve_page_file(embedded_page_files(), "/main.js", nullptr);
  ASSERT_TRUE(script.ok());
  EXPECT_EQ(script->key, "/main.js");
  // Compared as a flag: a mismatch must not dump the whole script into the log.
  EXPECT_TRUE(script->content == read_file(dist / "main.js")) << "embedded /main.js differs";
  auto start = serve_page_file(embedded_page_files(), "/", nullptr);
  ASSERT_TRUE(start.ok());
  EXPECT_TRUE(start->content == read_file(dist / "index.html")) << "embedded / differs";
  auto styles = serve_page_file(embedded_page_files(), "/styles.css", nullptr);
  ASSERT_TRUE(styles.ok());
  EXPECT_TRUE(styles->content == read_file(dist / "styles.css")) << "embedded /styles.css differs";
  EXPECT_EQ(styles->mime_type, "text/css");
  // Stored compressed: smaller than the file it holds.
  EXPECT_LT(find_asset(embedded_page_files(), "/main.js")->compressed.size(),
            script->content.size());
}

TEST(BrotliDecode, RejectsDamagedStreams) {
  const EmbeddedAsset* entry = find_asset(fixture_files(), "/main.js");
  ASSERT_NE(entry, nullptr);
  auto whole = brotli_decode(entry->compressed);
  ASSERT_TRUE(whole.ok());
  // A stream one byte short, one with an extra trailing byte and an empty input must all fail;
  // only the complete stream decodes.
  EXPECT_FALSE(brotli_decode(entry->compressed.first(entry->compressed.size() - 1)).ok());
  std::vector<unsigned char> extra(entry->compressed.begin(), entry->compressed.end());
  extra.push_back(0);
  EXPECT_FALSE(brotli_decode(extra).ok());
  EXPECT_FALSE(brotli_decode({}).ok());
}

}  // namespace
