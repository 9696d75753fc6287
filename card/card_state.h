#pragma once

#include <cstdint>

namespace tessel {

// What the last select reported about the card on the reader.
struct CardState {
    uint8_t CardType = 0;  // SAK; 0 for the Ultralight family
    uint8_t UidLength = 0;
    uint8_t Uid[10]{};
    uint8_t Selected = 0;  // 1 while the card counts as selected
    uint8_t Reserved[3]{};
};

}  // namespace tessel
