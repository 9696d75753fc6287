#pragma once

#include <iosfwd>

#include "cli/command_line.h"
#include "register/database_register.h"

namespace tessel {

// `register export | list | release F.N`; returns the exit status.
[[nodiscard]] int RunRegisterCommand(DatabaseRegister& issued, const CliOptions& options,
                                     std::ostream& out, std::ostream& err);

// Says on `err` that the register cannot be reached or written, naming it (never a password).
void ReportRegisterUnavailable(const DatabaseRegister& issued, std::ostream& err);

// "F.N" as facility code and card number; nullopt when it is not one.
struct IssuedNumber {
    uint64_t Facility = 0;
    int Number = 0;
};
[[nodiscard]] std::optional<IssuedNumber> ParseIssuedNumber(std::string_view text);

}  // namespace tessel
