/*
 * Checks the in-memory secret store and the worker that answers the page's store calls. set
 * overwrites, remove succeeds even when nothing is stored, and keys that could form paths or hold
 * spaces are refused. StoreWorker::run turns each request into the JSON reply text the page
 * receives.
 */
#include <gtest/gtest.h>

#include "os/secret_store.h"
#include "shell/store_worker.h"

using namespace vantrel;
using namespace vantrel::shell;

TEST(SecretStore, MemoryStoreRoundTrip) {
  auto store = os::make_memory_secret_store();
  // get succeeds with an empty optional for a missing key, so absence is not an error.
  EXPECT_FALSE(store->get("token")->has_value());
  ASSERT_TRUE(store->set("token", "t1").ok());
  ASSERT_TRUE(store->set("token", "t2").ok());
  EXPECT_EQ(store->get("token")->value(), "t2");
  ASSERT_TRUE(store->remove("token").ok());
  ASSERT_TRUE(store->remove("token").ok());  // removing nothing succeeds
  EXPECT_FALSE(store->get("token")->has_value());
}

TEST(SecretStore, KeysThatCouldNamePathsAreRefused) {
  auto store = os::make_memory_secret_store();
  for (const char* key : {"", "../token", "a/b", "a\\b", "tok en", "x.bin"}) {
    EXPECT_FALSE(os::is_valid_secret_key(key)) << key;
    EXPECT_FALSE(store->set(key, "v").ok()) << key;
  }
  EXPECT_TRUE(os::is_valid_secret_key("loginPassword"));
}

TEST(StoreWorker, RepliesAsThePageReceivesThem) {
  auto store = os::make_memory_secret_store();
  // The value holds a quote so the reply must escape it inside the JSON string.
  StoreRequest set{StoreRequest::Op::Set, "token", "a\"b"};
  StoreRequest get{StoreRequest::Op::Get, "token", ""};
  StoreRequest remove{StoreRequest::Op::Remove, "token", ""};
  EXPECT_EQ(StoreWorker::run(*store, get), R"({"ok":true,"value":null})");
  EXPECT_EQ(StoreWorker::run(*store, set), R"({"ok":true,"value":null})");
  EXPECT_EQ(StoreWorker::run(*store, get), R"({"ok":true,"value":"a\"b"})");
  EXPECT_EQ(StoreWorker::run(*store, remove), R"({"ok":true,"value":null})");
  EXPECT_EQ(StoreWorker::run(*store, get), R"({"ok":true,"value":null})");
}
