#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "card/no_core_dumps.h"
#include "card/vexa_lib.h"
#include "cli/cli_run.h"
#include "cli/console_output.h"
#include "reader/platform_port.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int signal) {
#ifdef _WIN32
    std::signal(signal, OnInterrupt);  // Windows resets the handler before calling it
#endif
    interrupted = 128 + signal;
}

// A stop request is held until the card operation in hand has ended, however often it comes:
// a program ended between two page writes leaves a card with half a key. The run then stops
// with 128 + the signal's number. Reads of the port are restarted, not failed.
void CatchInterrupts() {
#ifdef _WIN32
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
#else
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
#endif
}

// The search then tries this one device: a path on POSIX, "COMn" on Windows.
void UseOnlyPort(const std::string& device) { tessel::UsePortList({device}); }

long ReadStandardInput(char* buffer, size_t size) {
#ifdef _WIN32
    return ::_read(0, buffer, static_cast<unsigned>(size));
#else
    return static_cast<long>(::read(STDIN_FILENO, buffer, size));
#endif
}

}  // namespace

int main(int argc, char** argv) {
    tessel::ForbidCoreDumps();
    const tessel::ConsoleOutput console;
    tessel::CliEnvironment env{
        tessel::VexaLib,
        tessel::PlatformClock(),
        ReadStandardInput,
        std::cout,
        std::cerr,
        UseOnlyPort,
        [](const std::vector<std::string>& devices) { tessel::UsePortList(devices); },
        CatchInterrupts,
        &interrupted,
    };
    return tessel::RunCli(argc, argv, env);
}
