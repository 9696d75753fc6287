/*
 * Backs SteadyClock with the standard library's sleep and monotonic clock.
 */
#include "reader/clock.h"

#include <chrono>
#include <thread>

namespace tessel {

void SteadyClock::Pause(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint32_t SteadyClock::Milliseconds() {
    using namespace std::chrono;
    // The cast keeps only the low 32 bits, so the value wraps about every 49.7 days.
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace tessel
