/*
 * Keeps stop signals from ending the program while a card operation runs. HoldStop only records
 * 128 plus the signal number. HoldStopSignals installs HoldStop for each stop signal and saves the
 * handlers it replaced in previous. ReleaseStopSignals puts those handlers back.
 */
#include "card/held_stop_signals.h"

#include <cstddef>
#include <iterator>

namespace tessel {

namespace {

volatile std::sig_atomic_t held = 0;

extern "C" void HoldStop(int signal) {
#ifdef _WIN32
    std::signal(signal, HoldStop);  // Windows resets the handler before calling it
#endif
    held = 128 + signal;
}

#ifdef _WIN32
constexpr int kStopSignals[] = {SIGINT, SIGTERM};
using Previous = void (*)(int);
#else
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
using Previous = struct sigaction;
#endif
Previous previous[std::size(kStopSignals)];
bool holding = false;

}  // namespace

void HoldStopSignals() {
    held = 0;
    // A second hold only clears the kept signal, so previous still holds the handlers from before
    // the first hold.
    if (holding) return;
    holding = true;
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
#ifdef _WIN32
        previous[i] = std::signal(kStopSignals[i], HoldStop);
#else
        struct sigaction action {};
        action.sa_handler = HoldStop;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(kStopSignals[i], &action, &previous[i]);
#endif
    }
}

void ReleaseStopSignals() {
    if (!holding) return;
    holding = false;
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
#ifdef _WIN32
        std::signal(kStopSignals[i], previous[i]);
#else
        sigaction(kStopSignals[i], &previous[i], nullptr);
#endif
    }
}

volatile std::sig_atomic_t& HeldStopSignal() { return held; }

}  // namespace tessel
