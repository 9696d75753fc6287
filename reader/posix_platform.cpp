/*
 * Wires the platform-neutral port and clock accessors to one shared POSIX serial port and the
 * steady clock.
 */
#include <utility>

#include "reader/platform_port.h"
#include "reader/posix_serial_port.h"

namespace tessel {

namespace {

PosixSerialPort& PosixPort() {
    // Created on first use, and every call returns the same port.
    static PosixSerialPort port;
    return port;
}

}  // namespace

SerialPort& PlatformSerialPort() { return PosixPort(); }

Clock& PlatformClock() {
    static SteadyClock clock;
    return clock;
}

void UsePortList(std::vector<std::string> devices) { PosixPort().UsePortList(std::move(devices)); }

}  // namespace tessel
