#pragma once

#include <string_view>

#include "cli/cli_link_view.h"
#include "cli/cli_panel.h"
#include "cli/cli_run.h"
#include "cli/exit_status.h"
#include "personalisation/operations.h"
#include "register/database_register.h"

namespace tessel {

// One run's parts, once the arguments and settings are in.
struct CliSession {
    CliEnvironment& Env;
    CliPanel& Panel;
    CliLinkView& View;
    CardDesk Desk;
    DatabaseRegister* Register = nullptr;  // the issuance register, when there is one
};

// The facility text is outside input that may be anything (a key pasted into the wrong
// option, escape sequences): the message says what is wrong without repeating it.
inline constexpr std::string_view kFacilityNotANumber =
    "tessel-cli: --facility is not a whole number (0 to 281474976710655)\n";

// Exit status after an operation reported a failure: no reader, a register that cannot be
// reached or written (said on stderr), or the card's failure.
[[nodiscard]] int FailureStatus(const CliSession& session);

// The exit status a stop request held during the run asks for (130, 143 or 129), or 0.
[[nodiscard]] inline int HeldStop(const CliEnvironment& env) {
    return env.Interrupted != nullptr && *env.Interrupted != 0 ? InterruptedStatus(*env.Interrupted)
                                                               : 0;
}

}  // namespace tessel
