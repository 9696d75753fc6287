#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessel {

// The values an installation of the access-control system sets once for all its cards.
struct Installation {
    uint8_t SystemKey[16];           // key order, two equal halves; the key of programming cards
    uint8_t SystemMarker[16];        // pages 4-7 of initialization and system cards
    uint8_t DefaultKey[16];          // the application key offered first in the key box
    std::vector<std::string> Ports;  // POSIX port list; empty = the serial devices present
    std::string Register;  // issuance register: SQLite file or postgresql:// URI; empty = none
};

// The built-in values, used when no settings file exists.
[[nodiscard]] Installation DefaultInstallation();

struct SettingsResult {
    std::optional<Installation> Settings;
    std::string Error;    // names the file, the line and the key; never a value
    std::string Warning;  // read, but the file lets other users read the keys too
};

// Reads an INI file (a regular file of at most 64 KiB) with an [installation] section holding
// SystemKey, SystemMarker, DefaultKey (32 hex digits each), Ports (a list of devices) and
// Register (a file or a URI). Keys it leaves out keep their built-in values; anything malformed
// is an error.
[[nodiscard]] SettingsResult LoadInstallation(const std::string& path);

// The per-user settings file: $XDG_CONFIG_HOME/tessel/tessel.ini (or ~/.config/...) on Linux,
// %APPDATA%\Tessel\tessel.ini on Windows.
[[nodiscard]] std::string DefaultSettingsPath();

// The settings file at `path` when given, else the per-user one when it exists, else the
// built-in values.
[[nodiscard]] SettingsResult LoadInstallationOrDefault(const std::string& path);

}  // namespace tessel
