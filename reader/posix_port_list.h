#pragma once

#include <string>
#include <vector>

namespace tessel {

// The serial devices present, as device paths ("/dev/ttyUSB0"), in the order the search
// tries them: USB adapters first (ttyUSB, then ttyACM), then the other devices backed by
// hardware. Legacy ttyS entries with no UART behind them are left out: each would cost the
// search five silent probes. `sysClassTty` is the sysfs folder to read (tests give a fake one).
[[nodiscard]] std::vector<std::string> ScanSerialDevices(
    const std::string& sysClassTty = "/sys/class/tty", const std::string& devFolder = "/dev");

}  // namespace tessel
