#pragma once

#include <csignal>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "card/vexa_lib.h"
#include "cli/key_line.h"
#include "reader/clock.h"

namespace tessel {

// What tessel-cli runs against: the program's reader library and streams, or a simulated
// reader on a virtual clock and string streams in the tests.
struct CliEnvironment {
    TVexaLib& Lib;
    Clock& PollClock;  // the pauses between looks for the next card of --count
    ReadInput In;      // standard input, read raw (--key -)
    std::ostream& Out;
    std::ostream& Err;
    // The search tries only this device (--port).
    std::function<void(const std::string& device)> UseOnlyPort;
    // The installation's port list (empty: the devices present).
    std::function<void(const std::vector<std::string>& devices)> UsePortList;
    // Called once before the reader is looked for: from then on SIGINT, SIGTERM and SIGHUP
    // only set *Interrupted (see InterruptedStatus), and the run stops where no card is
    // being written.
    std::function<void()> CatchInterrupts;
    const volatile std::sig_atomic_t* Interrupted = nullptr;
};

// The whole run of tessel-cli after the program has started; returns the exit status.
[[nodiscard]] int RunCli(int argc, const char* const* argv, CliEnvironment& env);

}  // namespace tessel
