#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "cli/exit_status.h"

namespace tessel {

// The seven buttons of the window, as the command line names them, the register and the
// inspection.
enum class CliCommand {
    Init,
    Programming,
    System,
    Working,
    Identify,
    Load,
    Remove,
    Register,
    Inspect
};

// What `register` does with the issuance register.
enum class RegisterCommand { Export, List, Release };

// What the command line asked for. Texts are the operator's entries as typed: the card
// operations judge them, as they judge the window's fields.
struct CliOptions {
    CliCommand Command = CliCommand::Identify;
    std::optional<std::string> Port;
    std::optional<std::string> ConfigFile;
    std::optional<std::string> Key;  // "-": read from standard input
    std::string Format = "Wiegand-26";
    std::string Facility = "0";
    int Number = 0;
    bool NextNumber = false;  // --number next: after the highest number the register holds
    std::optional<std::string> Register;  // --register: over the settings file's Register
    RegisterCommand RegisterAction = RegisterCommand::List;
    std::optional<std::string> ReleaseNumber;  // register release F.N, as typed
    std::optional<int> Count;                  // working only
    bool Trace = false;
    bool Json = false;  // one JSON object on stdout in place of the message lines
};

struct ParsedCommandLine {
    std::optional<CliOptions> Options;  // empty: the program ends with ExitCode
    int ExitCode = kExitSuccess;
};

// Parses the arguments; --help goes to `out`, usage errors to `err` (never echoing an
// argument that might be key text).
[[nodiscard]] ParsedCommandLine ParseCommandLine(int argc, const char* const* argv,
                                                 std::ostream& out, std::ostream& err);

[[nodiscard]] std::string_view CommandName(CliCommand command);
// "export", "list", "release".
[[nodiscard]] std::string_view RegisterActionName(RegisterCommand action);

}  // namespace tessel
