#include "cli/register_commands.h"

#include <charconv>
#include <ostream>

#include "cli/exit_status.h"
#include "personalisation/printable_text.h"
#include "register/register_row.h"

namespace tessel {

namespace {

constexpr uint64_t kLargestFacility = (uint64_t{1} << 48) - 1;
constexpr int kLargestNumber = 65535;

template <typename Integer>
bool Digits(std::string_view text, Integer& value) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && ptr == end;
}

}  // namespace

std::optional<IssuedNumber> ParseIssuedNumber(std::string_view text) {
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
    switch (options.RegisterAction) {
        case RegisterCommand::Export:
        case RegisterCommand::List: {
            const bool csv = options.RegisterAction == RegisterCommand::Export;
            if (csv) {
                out << kRegisterCsvHeader << '\n';
            } else {
                WriteListHeader(out);
            }
            const bool read = issued.Rows({}, !csv, [&](const RegisterRow& row) {
                if (csv) {
                    WriteCsvLine(out, row);
                } else {
                    WriteListLine(out, row);
                }
            });
            out << std::flush;
            if (read) return kExitSuccess;
            ReportRegisterUnavailable(issued, err);
            return kExitUsage;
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
    switch (issued.Release(number->Facility, number->Number)) {
        case ReleaseResult::Released:
            out << "Номер освобождён " << text << '\n' << std::flush;
            return kExitSuccess;
        case ReleaseResult::NotHeld:
            out << "Номер не выдан " << text << '\n' << std::flush;
            return kExitFailure;
        case ReleaseResult::Unavailable:
            break;
    }
    ReportRegisterUnavailable(issued, err);
    return kExitUsage;
}

}  // namespace tessel
