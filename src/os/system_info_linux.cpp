// Linux has no Windows version to report: start-up takes the query's failure path. The error
// box is a GTK dialog when a display is available, and standard error otherwise.
#include <gtk/gtk.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "os/system_info.h"

namespace vantrel::os {

namespace {

class LinuxSystemInfo final : public SystemInfo {
 public:
  Result<WindowsVersion> windows_version() override {
    return err(std::string(kVersionQueryFailed));
  }

  void show_error_box(std::string_view text, std::string_view caption) override {
    std::string t(text), c(caption);
    if (!gtk_init_check(nullptr, nullptr)) {
      std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
      return;
    }
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_OK, "%s", t.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), c.c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
  }
};

}  // namespace

std::shared_ptr<SystemInfo> make_system_info() {
  return std::make_shared<LinuxSystemInfo>();
}

Status set_environment_variable(std::string_view name, std::string_view value) {
  if (::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0) {
    return err(std::system_category().message(errno));
  }
  return {};
}

}  // namespace vantrel::os
