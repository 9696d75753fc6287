#include "personalisation/settings_file.h"

#include <filesystem>
#include <fstream>

#include "card/secure_wipe.h"
#include "personalisation/file_name.h"
#include "personalisation/printable_text.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tessel {

namespace {

[[nodiscard]] SettingsFileText Refused(const std::string& path, const char* problem) {
    SettingsFileText text;
    text.Error = PrintableText(path) + ": " + problem;
    return text;
}

constexpr const char* kCannotRead = "the settings file cannot be read";
constexpr const char* kNotRegular = "the settings file is not a regular file";
constexpr const char* kTooLarge = "the settings file is larger than 64 KiB";

#ifndef _WIN32

// Reads at most `limit` + 1 bytes, so that a file that grew after its size was checked is
// still caught as too large.
[[nodiscard]] bool ReadAll(int fd, std::string& content, size_t limit) {
    content.resize(limit + 1);
    size_t filled = 0;
    while (filled < content.size()) {
        const ssize_t n = ::read(fd, content.data() + filled, content.size() - filled);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            SecureWipe(content.data(), filled);
            content.clear();
            return false;
        }
        filled += static_cast<size_t>(n);
    }
    content.resize(filled);
    return true;
}

#endif

}  // namespace

SettingsFileText ReadSettingsFile(const std::string& path) {
#ifndef _WIN32
    // Looked at before it is opened: opening a FIFO waits for a writer, opening a device may
    // do something to it.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) return Refused(path, kCannotRead);
    if (!S_ISREG(before.st_mode)) return Refused(path, kNotRegular);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Refused(path, kCannotRead);
    // The name may have been pointed elsewhere between the look and the open.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return Refused(path, kNotRegular);
    }
    if (static_cast<unsigned long long>(opened.st_size) > kLargestSettingsFile) {
        ::close(fd);
        return Refused(path, kTooLarge);
    }
    SettingsFileText text;
    const bool read = ReadAll(fd, text.Content, kLargestSettingsFile);
    ::close(fd);
    if (!read) return Refused(path, kCannotRead);
    if (text.Content.size() > kLargestSettingsFile) {
        SecureWipe(text.Content.data(), text.Content.size());
        return Refused(path, kTooLarge);
    }
    // As ssh does for its keys: tell, but go on; the operator may have reasons.
    if ((opened.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        text.Warning = PrintableText(path) +
                       ": the settings file holds the installation's keys and other users may "
                       "read it (chmod 600 it)";
    }
    return text;
#else
    const std::filesystem::path name = FilePath(path);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(name, error);
    if (error) return Refused(path, kCannotRead);
    if (!std::filesystem::is_regular_file(status)) return Refused(path, kNotRegular);
    const auto size = std::filesystem::file_size(name, error);
    if (error) return Refused(path, kCannotRead);
    if (size > kLargestSettingsFile) return Refused(path, kTooLarge);
    std::ifstream file;
    // Unbuffered: no copy of the keys is left behind in the stream's own buffer.
    file.rdbuf()->pubsetbuf(nullptr, 0);
    file.open(name, std::ios::binary);
    if (!file) return Refused(path, kCannotRead);
    SettingsFileText text;
    text.Content.resize(kLargestSettingsFile + 1);
    file.read(text.Content.data(), static_cast<std::streamsize>(text.Content.size()));
    if (file.bad()) {
        SecureWipe(text.Content.data(), text.Content.size());
        return Refused(path, kCannotRead);
    }
    text.Content.resize(static_cast<size_t>(file.gcount()));
    if (text.Content.size() > kLargestSettingsFile) {
        SecureWipe(text.Content.data(), text.Content.size());
        return Refused(path, kTooLarge);
    }
    return text;
#endif
}

}  // namespace tessel
