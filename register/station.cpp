/*
 * Gathers who and when for a register row: host name, effective user, a UTC timestamp and the
 * card's UID in hex; on Windows the first two come from the environment.
 */
#include "register/station.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace tessel {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

std::string StationName() {
#ifdef _WIN32
    return Environment("COMPUTERNAME");
#else
    char name[256] = {};
    // Passing one byte less keeps the final zero even when the name is truncated.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
#endif
}

std::string OperatingSystemUser() {
#ifdef _WIN32
    return Environment("USERNAME");
#else
    // The account the program runs as, not what the environment claims.
    if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_name != nullptr)
        return entry->pw_name;
    return Environment("USER");
#endif
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string UidText(const CardState& card) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // The count is capped at the Uid array's size, so a larger UidLength cannot read past it.
    const size_t length = std::min<size_t>(card.UidLength, sizeof card.Uid);
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        // High nibble first, two digits per byte, so bytes 0x0A 0x3F give "0A3F".
        text += kDigits[card.Uid[i] >> 4];
        text += kDigits[card.Uid[i] & 0x0F];
    }
    return text;
}

}  // namespace tessel
