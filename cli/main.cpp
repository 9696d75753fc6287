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

#include "card/held_stop_signals.h"
#include "card/no_core_dumps.h"
#include "card/vexa_lib.h"
#include "cli/cli_run.h"
#include "cli/console_output.h"
#include "personalisation/file_name.h"
#include "reader/platform_port.h"

namespace {

// The search then tries this one device: a path on POSIX, "COMn" on Windows.
void UseOnlyPort(const std::string& device) { tessel::UsePortList({device}); }

long ReadStandardInput(char* buffer, size_t size) {
#ifdef _WIN32
    return ::_read(0, buffer, static_cast<unsigned>(size));
#else
    return static_cast<long>(::read(STDIN_FILENO, buffer, size));
#endif
}

int Run(int argc, const char* const* argv) {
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
        tessel::HoldStopSignals,
        &tessel::HeldStopSignal(),
    };
    return tessel::RunCli(argc, argv, env);
}

}  // namespace

#ifdef _WIN32
// The arguments come wide and are kept in UTF-8, so that a path with Cyrillic in it reaches
// the program whatever the code page (the program is linked with -municode).
int wmain(int argc, wchar_t** wideArgv) {
    std::vector<std::string> texts;
    for (int i = 0; i < argc; ++i) texts.push_back(tessel::Utf8FromWide(wideArgv[i]));
    std::vector<const char*> argv;
    for (const std::string& text : texts) argv.push_back(text.c_str());
    argv.push_back(nullptr);
    return Run(argc, argv.data());
}
#else
int main(int argc, char** argv) { return Run(argc, argv); }
#endif
