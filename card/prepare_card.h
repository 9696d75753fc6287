#pragma once

#include <cstdint>

#include "card/status_label.h"
#include "card/vexa_lib.h"

namespace tessel {

enum : uint8_t {
    kCardReady = 0,
    kNoCard = 1,
    kNotUltralightFamily = 2,
    kNotUltralightC = 3,
};

// Makes sure an Ultralight C lies on the reader and is selected; otherwise tells the operator
// why not. 0 when the card is ready.
[[nodiscard]] uint8_t PrepareCard(TVexaLib& lib, StatusLabel& label);

// Selects the card already known to be an Ultralight C afresh, as a refused authentication
// leaves it unselected; without the version probe, so that trying many keys stays cheap.
// False when the card has gone; the operator is not told, the caller knows what it was doing.
[[nodiscard]] bool ReselectCard(TVexaLib& lib);

}  // namespace tessel
