/*
 * Formats RegisterRow values two ways: CSV lines in kRegisterCsvHeader's column order, and
 * fixed-width list lines for a terminal whose header shares the same widths.
 */
#include "register/register_row.h"

#include <ostream>

#include "personalisation/printable_text.h"

namespace tessel {

namespace {

void WriteField(std::ostream& out, const std::string& field) {
    // Only a field holding a comma, quote, CR or LF is quoted; inside it each quote is doubled, so
    // a"b becomes "a""b".
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out << field;
        return;
    }
    out << '"';
    for (char c : field) {
        if (c == '"') out << '"';
        out << c;
    }
    out << '"';
}

// The list is for a terminal, and a register shared with other stations is outside text:
// no control character of it reaches the terminal.
void Padded(std::ostream& out, const std::string& field, size_t width) {
    const std::string text = PrintableText(field);
    out << text;
    // A field longer than its width is not cut, so the later columns of that line shift right; the
    // final space separates columns.
    for (size_t i = text.size(); i < width; ++i) out << ' ';
    out << ' ';
}

}  // namespace

void WriteCsvLine(std::ostream& out, const RegisterRow& row) {
    const std::string* fields[] = {&row.Time,   &row.Station, &row.User,     &row.Operation,
                                   &row.Kind,   &row.Uid,     &row.Facility, &row.Number,
                                   &row.Format, &row.Outcome};
    bool first = true;
    for (const std::string* field : fields) {
        if (!first) out << ',';
        first = false;
        WriteField(out, *field);
    }
    out << '\n';
}

void WriteListHeader(std::ostream& out) {
    // Built through WriteListLine, so the titles line up with the data columns.
    WriteListLine(out, {"time", "station", "user", "operation", "kind", "uid", "facility", "number",
                        "format", "outcome"});
}

void WriteListLine(std::ostream& out, const RegisterRow& row) {
    Padded(out, row.Time, 20);
    Padded(out, row.Station, 12);
    Padded(out, row.User, 10);
    Padded(out, row.Operation, 9);
    Padded(out, row.Kind, 14);
    Padded(out, row.Uid, 14);
    // One column for both values: "-" without a facility, else facility.number, such as 12.345.
    Padded(out, row.Facility.empty() ? "-" : row.Facility + "." + row.Number, 22);
    Padded(out, row.Format, 10);
    out << PrintableText(row.Outcome) << '\n';
}

}  // namespace tessel
