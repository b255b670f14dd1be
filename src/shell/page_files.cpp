/*
 * Maps a request path to an embedded, Brotli-compressed page file. The path is normalised into a
 * table key, up to four candidate keys are tried in turn, and the first one that is found and
 * decodes is returned with a content type picked by its extension. The lookup helper treats a
 * missing entry and a failed decode alike, so a corrupt file also moves on to the next candidate.
 */
#include "shell/page_files.h"

#include "common/percent_decode.h"

#include <array>

#include "shell/brotli_decode.h"

namespace vantrel::shell {

namespace {

// The table's entry decoded, or nothing when it is absent or does not decode.
Result<std::string> load(const AssetTable& table, const std::string& key) {
  const EmbeddedAsset* entry = find_asset(table, key);
  if (!entry) return err("not found");
  return brotli_decode(entry->compressed);
}

}  // namespace

std::string page_file_key(std::string_view request_path) {
  std::string path = percent_decode(request_path);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (!path.empty() && path.back() == '/') path.pop_back();
  // For example, "/docs/%20a/" decodes to "/docs/ a/", loses both slashes and becomes "/docs/ a",
  // while "/" becomes "/index.html".
  if (path.empty()) path = "index.html";
  return "/" + path;
}

std::string_view mime_type_for(std::string_view key) {
  struct Kind {
    std::string_view ext, mime;
  };
  static constexpr std::array<Kind, 9> kinds{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/vnd.microsoft.icon"},
      {".txt", "text/plain"},
  }};
  for (const Kind& k : kinds) {
    if (key.size() >= k.ext.size() && key.substr(key.size() - k.ext.size()) == k.ext) {
      return k.mime;
    }
  }
  return "application/octet-stream";
}

Result<PageFile> serve_page_file(const AssetTable& table, std::string_view request_path,
                                 const std::function<void(const std::string&)>& on_missing) {
  const std::string key = page_file_key(request_path);
  const std::string path = key.substr(1);
  const std::array<std::string, 4> candidates{key, "/" + path + ".html", "/" + path + "/index.html",
                                              "/index.html"};
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    auto content = load(table, candidates[i]);
    if (content.ok()) {
      return PageFile{candidates[i], std::move(content).value(),
                      std::string(mime_type_for(candidates[i]))};
    }
    // Only the first miss is reported, even when later candidates are missing too.
    if (i == 0 && on_missing) {
      on_missing("Asset `" + path + "` not found; fallback to " + path + ".html");
    }
  }
  return err("读取页面文件失败: 找不到 " + key + " 也找不到 index.html");
}

}  // namespace vantrel::shell
