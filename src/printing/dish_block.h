// One dish of the receipt: the name (wrapped when it does not fit), quantity and line total,
// then its description and note.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/order_data.h"

namespace vantrel {

// Splits a dish name that does not fit its column into lines of at most name_columns columns,
// breaking at white space and around ( ) , - . / [ \ ] { }; a token wider than the column
// stands alone. A name of white space only comes back whole as the one line.
std::vector<std::string> wrap_dish_name(std::string_view name, std::size_t name_columns);

// The dish rows for a line of `line_columns` columns, ending with an empty line.
void append_dish_block(const DishItem& dish, std::size_t line_columns,
                       std::vector<std::uint8_t>& out);

}  // namespace vantrel
