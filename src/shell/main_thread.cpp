/*
 * Boxes the callable on the heap and queues it as a one-shot idle source; the source's destroy
 * notify frees the box after it has run.
 */
#include "shell/main_thread.h"

#include <glib.h>

namespace vantrel::shell {

namespace {
gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}
void destroy(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}
}  // namespace

void post_to_main(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(fn)), destroy);
}

}  // namespace vantrel::shell
