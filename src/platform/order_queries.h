// The `get_order_detail` and `get_order_list` command bodies: one HTTPS GET each, with the
// page's token as the whole `authorization` value, the answer envelope checked, and the orders
// read with the order reader for platform answers. Progress goes to the console only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "model/order_data.h"
#include "platform/https_client.h"
#include "runtime/runtime.h"

namespace vantrel::platform {

struct QueryOptions {
  std::string api_host;
  std::chrono::milliseconds time_limit = kRequestTimeLimit;
  std::shared_ptr<HttpsAgent> agent;  // the program's; none: the call shares nothing
};

// "/app/v1/order/get_by_id?user_id={userId}&id={orderId}", values percent-encoded.
std::string order_detail_target(std::string_view user_id, std::string_view order_id);
// "/app/v1/order/get_by_rd_two?user_id={userId}&rd_id={rdId}&page={page}&per_page={perPage}"
std::string order_list_target(std::string_view user_id, std::int32_t rd_id, std::int32_t page,
                              std::int32_t per_page);

runtime::Task<Result<OrderData>> get_order_detail(std::string user_id, std::string order_id,
                                                  std::string token, QueryOptions options);

runtime::Task<Result<std::vector<OrderData>>> get_order_list(std::string user_id,
                                                             std::int32_t rd_id, std::string token,
                                                             std::int32_t page,
                                                             std::int32_t per_page,
                                                             QueryOptions options);

}  // namespace vantrel::platform
