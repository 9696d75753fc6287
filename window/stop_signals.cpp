#include "window/stop_signals.h"

#include <csignal>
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

// A signal is noticed within this time once the event loop runs again.
constexpr int kPollMs = 100;

}  // namespace

StopSignals::StopSignals(std::function<void(int)> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit)) {
    held = 0;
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
    connect(&poll_, &QTimer::timeout, this, &StopSignals::Check);
    poll_.start(kPollMs);
}

StopSignals::~StopSignals() {
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
#ifdef _WIN32
        std::signal(kStopSignals[i], previous[i]);
#else
        sigaction(kStopSignals[i], &previous[i], nullptr);
#endif
    }
}

void StopSignals::Check() {
    const int status = held;
    if (status == 0) return;
    held = 0;
    poll_.stop();
    quit_(status);
}

}  // namespace tessel
