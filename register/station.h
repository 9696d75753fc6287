#pragma once

#include <string>

#include "card/card_state.h"

namespace tessel {

// Who records a row: the computer's host name and the operating-system user.
[[nodiscard]] std::string StationName();
[[nodiscard]] std::string OperatingSystemUser();

// Now in UTC, as 2026-12-16T02:30:05Z.
[[nodiscard]] std::string UtcNow();

// The UID of the selected card as upper-case hex without separators; empty for none.
[[nodiscard]] std::string UidText(const CardState& card);

}  // namespace tessel
