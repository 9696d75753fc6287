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

// Replaces the POSIX port list (COM1 is the first entry). Ignored on Windows, where port
// numbers are the system's own.
void UsePortList(std::vector<std::string> devices);

}  // namespace tessel
