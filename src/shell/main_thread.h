// Hands work to the GTK main thread, which owns the windows, the web views and the replies.
#pragma once

#include <functional>

namespace vantrel::shell {

// Queues `fn` on the default main context; callable from any thread. Work queued this way runs
// in the order it was queued.
void post_to_main(std::function<void()> fn);

}  // namespace vantrel::shell
