/*
 * Parses a Windows serial port name into its number, accepting an optional device-namespace prefix
 * and COM in any letter case.
 */
#include "reader/com_port_name.h"

namespace tessel {

namespace {

[[nodiscard]] bool IsLetter(char c, char upper) { return c == upper || c == upper + ('a' - 'A'); }

}  // namespace

uint32_t ComPortNumber(std::string_view name) {
    constexpr std::string_view kDeviceNamespace = "\\\\.\\";
    if (name.substr(0, kDeviceNamespace.size()) == kDeviceNamespace)
        name.remove_prefix(kDeviceNamespace.size());
    // Three letters and one to three digits, so the digit loop cannot overflow.
    if (name.size() < 4 || name.size() > 6) return 0;
    if (!IsLetter(name[0], 'C') || !IsLetter(name[1], 'O') || !IsLetter(name[2], 'M')) return 0;
    uint32_t value = 0;
    for (const char c : name.substr(3)) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    // COM256 to COM999 parse but still give 0, as does COM0.
    return value <= 255 ? value : 0;
}

}  // namespace tessel
