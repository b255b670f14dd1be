// Serving the embedded page files to the web view: the request path is percent-decoded, a
// trailing "/" dropped and "" read as "index.html"; a missing file falls back to the path with
// ".html", then with "/index.html", then to "index.html". Each request decodes its file afresh.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/asset_table.h"

namespace vantrel::shell {

struct PageFile {
  std::string key;        // the entry served ("/index.html" after a fallback)
  std::string content;    // decompressed bytes
  std::string mime_type;  // chosen from the served key's file name
};

// The request path as a key of the table ("/" followed by the normalised path). The query and
// fragment must already be cut off.
std::string page_file_key(std::string_view request_path);

// Content type by the file name's extension.
std::string_view mime_type_for(std::string_view key);

// Looks the path up with the fallbacks. `on_missing` receives the line naming the missing file
// and the first fallback (the caller writes it to standard error). Fails only when not even the
// start page can be served.
Result<PageFile> serve_page_file(const AssetTable& table, std::string_view request_path,
                                 const std::function<void(const std::string&)>& on_missing);

}  // namespace vantrel::shell
