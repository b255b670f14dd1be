// The fixed sample order of the test print: a pickup order paid at the store, three dishes,
// Chinese text with English in parentheses, every fee line but exemption and retail delivery.
#pragma once

#include "model/order_data.h"

namespace vantrel {

OrderData build_sample_order();

}  // namespace vantrel
