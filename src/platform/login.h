// The `login` command body: posts the account to the platform, classifies the answer, and on
// success stores the token and user id and starts the WebSocket connection task.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "commands/app_handle.h"
#include "commands/services.h"
#include "common/result.h"
#include "model/app_state.h"
#include "platform/account_records.h"
#include "platform/connection_context.h"
#include "platform/https_client.h"
#include "runtime/runtime.h"

namespace vantrel::platform {

struct LoginOptions {
  PlatformHosts hosts;
  std::chrono::milliseconds time_limit = kRequestTimeLimit;
  StartConnectionTask start_connection_task;  // empty: nothing is started
  std::shared_ptr<HttpsAgent> agent;          // the program's; none: the call shares nothing
};

// The compact request body: username and password from the page, the three fixed values.
std::string login_request_body(const LoginRequest& request);

// A refusal or an answer without account data is a LoginResponse with success false; a failure
// of transport or format is the error text. Only success touches `state`.
runtime::Task<Result<LoginResponse>> login(LoginRequest request, std::shared_ptr<AppState> state,
                                           AppHandle handle, LoginOptions options);

}  // namespace vantrel::platform
