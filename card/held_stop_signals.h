#pragma once

#include <csignal>

namespace tessel {

// While held, SIGINT, SIGTERM and SIGHUP (SIGINT and SIGTERM on Windows) do not end the program:
// the last one is kept as 128 + its number, for the program to act on once the card operation
// in hand has ended. A program ended between two page writes leaves a card with half a key.
// Reads of the port are restarted, not failed. Holding clears what an earlier hold kept.
void HoldStopSignals();

// Puts back the handlers there were before HoldStopSignals.
void ReleaseStopSignals();

// 128 + the number of the last stop signal held, 0 for none; the program may clear it.
[[nodiscard]] volatile std::sig_atomic_t& HeldStopSignal();

}  // namespace tessel
