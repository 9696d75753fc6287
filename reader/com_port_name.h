#pragma once

#include <cstdint>
#include <string_view>

namespace tessel {

// The number of a Windows serial port name: "COM3", "com3" and the device-namespace form
// "\\.\COM12" as operators copy it from Device Manager or older tools. 0 when the name is not
// COM1 to COM255.
[[nodiscard]] uint32_t ComPortNumber(std::string_view name);

}  // namespace tessel
