#pragma once

#include <cstdint>

#include "personalisation/operations.h"

namespace tessel {

// For a making operation whose card refused the factory key: opens a card that an interrupted
// run of the same operation left, so that the run can write all its pages again. Tries every
// mix of the factory key with `key`, then `key` itself, and takes the card only while its
// AUTH0 protects nothing: a finished card (or one whose removal stopped part way) is refused
// and left untouched, as is a card that has gone. True: the card is authenticated and ready
// for the writes.
[[nodiscard]] bool OpenUnfinishedCard(const CardDesk& desk, const uint8_t (&key)[16]);

}  // namespace tessel
