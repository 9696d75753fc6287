#pragma once

#include <iosfwd>
#include <string>

namespace tessel {

// One row of the register as it is exported. Empty fields stay empty.
struct RegisterRow {
    std::string Time, Station, User, Operation, Kind, Uid, Facility, Number, Format, Outcome;
};

// The CSV for a controller's enrolment: this header, then one line per row.
inline constexpr const char* kRegisterCsvHeader =
    "time,station,user,operation,kind,uid,facility,number,format,outcome";

// A row as one CSV line (RFC 4180 quoting where a field needs it), with its line end.
void WriteCsvLine(std::ostream& out, const RegisterRow& row);

// A row as a person reads it: aligned columns, one line.
void WriteListLine(std::ostream& out, const RegisterRow& row);
void WriteListHeader(std::ostream& out);

}  // namespace tessel
