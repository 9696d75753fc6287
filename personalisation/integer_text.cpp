#include "personalisation/integer_text.h"

#include <charconv>
#include <string>

namespace tessel {

int64_t StrToInt64(std::string_view text) {
    std::string_view number = text;
    // from_chars takes a leading '-' but not '+'; a '+' may stand only in front of digits.
    if (!number.empty() && number.front() == '+') {
        number.remove_prefix(1);
        if (!number.empty() && number.front() == '-') number = {};
    }
    int64_t value = 0;
    const char* const end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), end, value);
    if (number.empty() || error != std::errc{} || stop != end) {
        throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
    }
    return value;
}

}  // namespace tessel
