// The field tables of OrderData and DishItem, for code that reads or writes them through the
// generic record rules.
#pragma once

#include "model/order_data.h"
#include "model/record_rules.h"

namespace vantrel::record {

template <>
const RecordRules<DishItem>& rules_of<DishItem>();
template <>
const RecordRules<OrderData>& rules_of<OrderData>();

}  // namespace vantrel::record
