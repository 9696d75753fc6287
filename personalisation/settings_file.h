#pragma once

#include <cstddef>
#include <string>

namespace tessel {

// The largest settings file read: a few keys and a port list fit many times over.
inline constexpr size_t kLargestSettingsFile = 64 * 1024;

struct SettingsFileText {
    std::string Content;  // the caller wipes it: it holds the installation's keys
    std::string Error;    // set when nothing was read; names the file
    std::string Warning;  // the file was read, but others may read it too
};

// Reads the settings file at `path` whole. Only a regular file (after following links) of at
// most kLargestSettingsFile bytes is read; a FIFO, a device or a folder is refused at once,
// without waiting for a writer or reading an endless stream.
[[nodiscard]] SettingsFileText ReadSettingsFile(const std::string& path);

}  // namespace tessel
