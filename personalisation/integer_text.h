#pragma once

#include <cstdint>
#include <string_view>

#include "personalisation/conversion_error.h"

namespace tessel {

// A decimal integer with an optional sign, nothing else; throws ConversionError with
// "'<text>' is not a valid integer value" for any other text or a value outside 64 bits.
[[nodiscard]] int64_t StrToInt64(std::string_view text);

}  // namespace tessel
