/*
 * Installs a GLib structured log writer. The writer pulls the domain and message fields out of
 * each record and writes them to the program's log at a mapped level. It reports every record as
 * handled.
 */
#include "glib_log.h"

#include <glib.h>

#include <cstring>
#include <string>

namespace vantrel::logging {

namespace {

std::string field_text(const GLogField& f) {
  if (!f.value) return {};
  const char* v = static_cast<const char*>(f.value);
  // GLib marks a NUL-terminated field value with a negative length.
  return f.length < 0 ? std::string(v) : std::string(v, static_cast<std::size_t>(f.length));
}

GLogWriterOutput forward(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer) {
  std::string domain;
  std::string message;
  for (gsize i = 0; i < n_fields; ++i) {
    const GLogField& f = fields[i];
    if (std::strcmp(f.key, "GLIB_DOMAIN") == 0) {
      domain = field_text(f);
    } else if (std::strcmp(f.key, "MESSAGE") == 0) {
      message = field_text(f);
    }
  }
  // A record without a GLIB_DOMAIN field gets the target "glib"; one without a MESSAGE field logs
  // an empty message.
  write(glib_level(level), glib_target(domain.c_str()), message);
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

Level glib_level(int flags) {
  // The most severe bit present decides, so a CRITICAL|WARNING record is an error; DEBUG and any
  // unlisted bits fall to debug.
  if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return Level::Error;
  if (flags & G_LOG_LEVEL_WARNING) return Level::Warn;
  if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) return Level::Info;
  return Level::Debug;
}

std::string_view glib_target(const char* domain) {
  return domain && *domain ? std::string_view(domain) : std::string_view("glib");
}

void install_glib_log_forwarding() {
  // GLib accepts a writer once per process; a second install would abort, so guard it.
  static bool installed = false;
  if (installed) return;
  installed = true;
  g_log_set_writer_func(forward, nullptr, nullptr);
}

}  // namespace vantrel::logging
