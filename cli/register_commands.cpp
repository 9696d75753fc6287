/*
 * Carries out the register subcommands. Export and list stream every row through one callback,
 * which writes CSV lines, table lines or entries of a JSON array. Release parses an F.N number and
 * asks the register to free it. Both paths share the unavailable handler. It reports the
 * register's target and problem on err and, with --json, also prints a failure object, returning
 * the usage code either way.
 */
#include "cli/register_commands.h"

#include <charconv>
#include <ostream>

#include "cli/exit_status.h"
#include "cli/json_report.h"
#include "personalisation/issue_ticket.h"
#include "personalisation/printable_text.h"
#include "register/register_row.h"

namespace tessel {

namespace {

// Facility codes fit in 48 bits, which gives the 0 to 281474976710655 range quoted in the usage
// message.
constexpr uint64_t kLargestFacility = (uint64_t{1} << 48) - 1;
constexpr int kLargestNumber = 65535;

template <typename Integer>
bool Digits(std::string_view text, Integer& value) {
    // Requiring a digit first rejects empty text and any sign, including a minus that from_chars
    // would accept for the signed int.
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be consumed and must fit the type: "12a" leaves ptr short, and an
    // overflow sets result_out_of_range.
    return ec == std::errc{} && ptr == end;
}

}  // namespace

std::optional<IssuedNumber> ParseIssuedNumber(std::string_view text) {
    // Only the first dot splits, so "5.7.1" gives "7.1" as the number, which Digits rejects.
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    IssuedNumber number;
    if (!Digits(text.substr(0, dot), number.Facility) || number.Facility > kLargestFacility ||
        !Digits(text.substr(dot + 1), number.Number) || number.Number > kLargestNumber)
        return std::nullopt;
    return number;
}

void ReportRegisterUnavailable(const DatabaseRegister& issued, std::ostream& err) {
    err << "tessel-cli: Журнал недоступен " << PrintableText(issued.Target()) << ": "
        << PrintableText(issued.Problem(), 400) << '\n'
        << std::flush;
}

int RunRegisterCommand(DatabaseRegister& issued, const CliOptions& options, std::ostream& out,
                       std::ostream& err) {
    // With --json: one object, named for the action ("register export").
    const auto object = [&](bool success, std::string_view message, int status) {
        nlohmann::json result = OutcomeObject(options.Command, success, message, status);
        result["command"] = "register " + std::string(RegisterActionName(options.RegisterAction));
        return result;
    };
    const auto unavailable = [&] {
        ReportRegisterUnavailable(issued, err);
        if (options.Json)
            PrintJson(out, object(false, TrimTrailingBlanks(kRegisterUnavailable), kExitUsage));
        return kExitUsage;
    };

    switch (options.RegisterAction) {
        case RegisterCommand::Export:
        case RegisterCommand::List: {
            const bool csv = options.RegisterAction == RegisterCommand::Export;
            nlohmann::json rows = nlohmann::json::array();
            // Headers go out before any row, and only for text output; JSON collects the rows and
            // prints them only after the read succeeds.
            if (!options.Json && csv) out << kRegisterCsvHeader << '\n';
            if (!options.Json && !csv) WriteListHeader(out);
            const bool read = issued.Rows({}, !csv, [&](const RegisterRow& row) {
                if (options.Json) {
                    rows.push_back(RegisterRowObject(row));
                } else if (csv) {
                    WriteCsvLine(out, row);
                } else {
                    WriteListLine(out, row);
                }
            });
            // Text lines the callback already wrote stay on out; with --json nothing has been
            // printed yet.
            if (!read) return unavailable();
            if (options.Json) {
                nlohmann::json result = object(true, "", kExitSuccess);
                result["rows"] = std::move(rows);
                PrintJson(out, result);
            }
            out << std::flush;
            return kExitSuccess;
        }
        case RegisterCommand::Release:
            break;
    }
    const std::optional<IssuedNumber> number =
        ParseIssuedNumber(options.ReleaseNumber.value_or(""));
    if (!number) {
        err << "tessel-cli: register release needs F.N: facility code 0 to 281474976710655, "
               "a dot, card number 0 to 65535\n";
        return kExitUsage;
    }
    const std::string text =
        std::to_string(number->Facility) + "." + std::to_string(number->Number);
    std::string message;
    int status = kExitSuccess;
    switch (issued.Release(number->Facility, number->Number)) {
        case ReleaseResult::Released:
            message = "Номер освобождён " + text;
            break;
        case ReleaseResult::NotHeld:
            message = "Номер не выдан " + text;
            // A number that is not held gives the failure status, not the usage status.
            status = kExitFailure;
            break;
        case ReleaseResult::Unavailable:
            return unavailable();
    }
    if (options.Json) {
        nlohmann::json result = object(status == kExitSuccess, message, status);
        result["facility"] = number->Facility;
        result["number"] = number->Number;
        PrintJson(out, result);
    } else {
        out << message << '\n' << std::flush;
    }
    return status;
}

}  // namespace tessel
