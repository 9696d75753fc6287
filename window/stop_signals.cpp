#include "window/stop_signals.h"

#include "card/held_stop_signals.h"

namespace tessel {

namespace {

// A signal is noticed within this time once the event loop runs again.
constexpr int kPollMs = 100;

}  // namespace

StopSignals::StopSignals(std::function<void(int)> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit)) {
    HoldStopSignals();
    connect(&poll_, &QTimer::timeout, this, &StopSignals::Check);
    poll_.start(kPollMs);
}

StopSignals::~StopSignals() { ReleaseStopSignals(); }

void StopSignals::Check() {
    const int status = HeldStopSignal();
    if (status == 0) return;
    HeldStopSignal() = 0;
    poll_.stop();
    quit_(status);
}

}  // namespace tessel
