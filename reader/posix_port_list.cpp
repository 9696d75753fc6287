#include "reader/posix_port_list.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <tuple>

namespace tessel {

namespace {

namespace fs = std::filesystem;

// A legacy 8250 port with no chip behind it reports type 0 (PORT_UNKNOWN).
bool IsUartStub(const fs::path& entry) {
    std::ifstream typeFile(entry / "type");
    int type = -1;
    return typeFile >> type && type == 0;
}

int KindRank(std::string_view name) {
    if (name.starts_with("ttyUSB")) return 0;
    if (name.starts_with("ttyACM")) return 1;
    return 2;
}

// "ttyUSB10" sorts after "ttyUSB2": the name's stem, then its trailing number.
std::tuple<int, std::string_view, unsigned long, std::string_view> SortKey(std::string_view name) {
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    const std::string_view stem = name.substr(0, digits);
    const std::string_view number = name.substr(digits);
    // Long digit runs would overflow; they simply sort by text after equal stems.
    unsigned long value = 0;
    for (char c : number.substr(0, 9)) value = value * 10 + static_cast<unsigned long>(c - '0');
    return {KindRank(name), stem, value, number};
}

}  // namespace

std::vector<std::string> ScanSerialDevices(const std::string& sysClassTty,
                                           const std::string& devFolder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(sysClassTty, error), end; !error && it != end;
         it.increment(error)) {
        const fs::path& entry = it->path();
        // Virtual terminals, pseudo-terminals and the console have no device behind them.
        std::error_code missing;
        if (!fs::exists(fs::symlink_status(entry / "device", missing))) continue;
        std::string name = entry.filename().string();
        if (name.starts_with("ttyS") && IsUartStub(entry)) continue;
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return SortKey(a) < SortKey(b); });

    std::vector<std::string> devices;
    devices.reserve(names.size());
    for (const std::string& name : names) devices.push_back(devFolder + "/" + name);
    return devices;
}

}  // namespace tessel
