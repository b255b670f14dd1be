// Runs the page's protected-store requests one after another on a thread of their own (the
// Secret Service blocks on D-Bus), opening the store on first use, and hands each reply back to
// the main thread in order.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "os/secret_store.h"
#include "shell/bridge_message.h"

namespace vantrel::shell {

class StoreWorker {
 public:
  using Opener = std::function<std::unique_ptr<os::SecretStore>()>;
  // `done` receives the reply text for the page ({"ok":..,"value":..}) on the main thread.
  using Done = std::function<void(std::string reply)>;

  explicit StoreWorker(Opener open);
  ~StoreWorker();  // drops what is still queued and joins the thread
  StoreWorker(const StoreWorker&) = delete;
  StoreWorker& operator=(const StoreWorker&) = delete;

  void submit(StoreRequest request, Done done);

  // Runs one request against a store; the reply text as the page receives it.
  static std::string run(os::SecretStore& store, const StoreRequest& request);

 private:
  struct Job {
    StoreRequest request;
    Done done;
  };
  void loop();

  Opener open_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vantrel::shell
