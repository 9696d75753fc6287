/*
 * Turns an open failure into one operator line that starts with the port name and names the cause.
 */
#include "reader/port_refusal.h"

namespace tessel {

std::string DescribePortRefusal(std::string_view port, const SerialPort::OpenFailure& failure) {
    using Refusal = SerialPort::OpenRefusal;
    std::string line(port);
    switch (failure.Why) {
        case Refusal::None:
            // None means the port was not refused, so there is nothing to report.
            return {};
        case Refusal::Denied:
            line += ": permission denied";
            // The group hint appears only when the failure carries the group that may open the
            // device.
            if (!failure.Group.empty()) line += " (join group " + failure.Group + ")";
            return line;
        case Refusal::Busy:
            return line + ": busy, held by another program";
        case Refusal::Gone:
            return line + ": gone, the device is no longer there";
        case Refusal::NotSerial:
            return line + ": not a serial port";
        case Refusal::Other:
            return line + ": cannot be opened";
    }
    return {};
}

}  // namespace tessel
