#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessel {

// Outside text (a path, an option name, a port name) made safe to show on a terminal or in a
// message: control characters, C0 and C1 (escape sequences among them), become '?', and text
// longer than `limit` bytes is cut at a character boundary and ends in "...".
[[nodiscard]] std::string PrintableText(std::string_view text, size_t limit = 200);

}  // namespace tessel
