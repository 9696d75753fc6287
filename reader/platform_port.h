#pragma once

#include <string>
#include <vector>

#include "reader/clock.h"
#include "reader/serial_port.h"

namespace tessel {

// The serial port of this platform: COM n on Windows; on POSIX the n-th device of the port
// list (by default the serial devices present, USB adapters first).
SerialPort& PlatformSerialPort();
Clock& PlatformClock();

// Replaces the port list: port 1 is the first entry. On POSIX the entries are device paths;
// on Windows "COMn" names (without a list, port n is COMn). An empty list restores the default.
void UsePortList(std::vector<std::string> devices);

}  // namespace tessel
