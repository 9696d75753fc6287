#pragma once

#include <string>
#include <string_view>

#include "reader/serial_port.h"

namespace tessel {

// One line for the operator about a port that exists but could not be opened:
// "/dev/ttyUSB0: permission denied (join group dialout)". Empty for OpenRefusal::None.
[[nodiscard]] std::string DescribePortRefusal(std::string_view port,
                                              const SerialPort::OpenFailure& failure);

}  // namespace tessel
