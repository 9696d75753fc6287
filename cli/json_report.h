#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string_view>

#include "card/card_state.h"
#include "cli/cli_panel.h"
#include "cli/command_line.h"
#include "personalisation/examine_card.h"
#include "register/register_row.h"

namespace tessel {

// What --json prints: one object per run. README.md lists the fields.

// command, outcome ("success" or "failure"), message (the operator's text) and exit.
[[nodiscard]] nlohmann::json OutcomeObject(CliCommand command, bool success,
                                           std::string_view message, int exit);

// The command's data once it has run: the card's uid, the kind made or identified, facility
// and number of a working card, the format of a programming card, and for load the key.
void AddCommandData(nlohmann::json& object, CliCommand command, bool success, const CliPanel& panel,
                    const CardState& card);

// Every item of an inspection: chip, uid, kind, key, auth0, auth1, lock, counter, otp, and
// facility, number or format where they apply. An item that could not be read is null.
void AddInspection(nlohmann::json& object, const CardInspection& inspection);

// A row of the issuance register: its fields as in the CSV export, facility and number as
// numbers (null when the row has none).
[[nodiscard]] nlohmann::json RegisterRowObject(const RegisterRow& row);

// A line the tool writes to stderr ("tessel-cli: ...\n") as an object's message.
[[nodiscard]] std::string_view MessageOfErrorLine(std::string_view line);

// The object on one line, texts in UTF-8 as they are.
void PrintJson(std::ostream& out, const nlohmann::json& object);

}  // namespace tessel
