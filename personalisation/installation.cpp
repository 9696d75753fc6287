/*
 * Builds an installation's settings: the built-in values first, then a line-by-line INI parser
 * that overrides them key by key from one settings file. LoadInstallation reads the file through
 * ReadSettingsFile, drops a UTF-8 byte order mark and feeds each line to a SettingsParser until
 * the first error. It then overwrites the file text before returning. LoadInstallationOrDefault
 * picks the source: the given path, else the per-user file from DefaultSettingsPath when it
 * exists, else the built-ins.
 */
#include "personalisation/installation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include "personalisation/file_name.h"
#include "personalisation/printable_text.h"
#include "personalisation/settings_file.h"

namespace tessel {

namespace {

// Built-in values for an installation without a settings file. They are ordinary settings;
// a site sets its own in the [installation] section.
constexpr uint8_t kBuiltInSystemKey[16] = {0x6B, 0x2E, 0x91, 0xD4, 0x37, 0xA0, 0x5C, 0xF8,
                                           0x6B, 0x2E, 0x91, 0xD4, 0x37, 0xA0, 0x5C, 0xF8};
constexpr uint8_t kBuiltInSystemMarker[16] = {0xC3, 0x5A, 0x91, 0x0E, 0x7D, 0x24, 0xB8, 0x66,
                                              0x4F, 0xE2, 0x19, 0xA7, 0x30, 0x8B, 0xD5, 0x42};
constexpr uint8_t kBuiltInDefaultKey[16] = {0x3F, 0x8E, 0x21, 0xC4, 0xA9, 0x5D, 0x0B, 0x76,
                                            0xE2, 0x14, 0x7C, 0x9A, 0x58, 0xD3, 0xB6, 0x0F};

constexpr std::string_view kSection = "installation";

// Strips spaces, tabs, CR and LF from both ends, so a CRLF line reads the same as an LF one; an
// all-blank view becomes empty.
std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The value of one hex digit of either case, or -1 for any other character, which makes ParseKey
// refuse the whole text.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Exactly 32 hex digits of either case, nothing between them.
bool ParseKey(std::string_view text, uint8_t (&out)[16]) {
    // Any length but 32 fails before a byte is written; a 34-digit text is refused, not cut.
    if (text.size() != 32) return false;
    for (size_t i = 0; i < 16; ++i) {
        const int hi = HexValue(text[2 * i]);
        const int lo = HexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        // Byte i comes from characters 2i and 2i+1: "3f" gives hi 3 and lo 15, so 0x3F.
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

bool ParsePorts(std::string_view text, std::vector<std::string>& ports) {
    ports.clear();
    if (text.empty()) return true;  // no list: the serial devices present
    while (true) {
        const size_t comma = text.find(',');
        // Each item is trimmed, so "a , b" gives "a" and "b"; an empty item, as in "a,,b" or a
        // trailing "a,", fails the whole list.
        const std::string_view item = Trim(text.substr(0, comma));
        if (item.empty()) return false;
        ports.emplace_back(item);
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

// The zero stores go through a volatile pointer, so they are kept as real writes before clear()
// empties the string.
void Wipe(std::string& s) {
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

}  // namespace

// Each parse starts from these values; SettingsParser overrides only the keys a file gives.
Installation DefaultInstallation() {
    Installation settings{};
    std::memcpy(settings.SystemKey, kBuiltInSystemKey, 16);
    std::memcpy(settings.SystemMarker, kBuiltInSystemMarker, 16);
    std::memcpy(settings.DefaultKey, kBuiltInDefaultKey, 16);
    return settings;
}

namespace {

// Reads the lines of one settings file; the first problem ends it.
class SettingsParser {
  public:
    // Only a reference to the path is kept, so the parser must not outlive the string it is given.
    explicit SettingsParser(const std::string& path) : path_(path) {}

    // Empty when the line was taken; otherwise the error (file, line, key; never the value).
    std::string Take(std::string_view line) {
        // Counted before blank and comment lines return, so the number in an error matches the
        // line in the file.
        ++lineNumber_;
        line = Trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') return {};
        if (line.front() == '[') {
            if (line.back() != ']') return Error("malformed section header");
            // Any other section name, after trimming, is an error; a repeated [installation]
            // header just leaves the flag set.
            if (Trim(line.substr(1, line.size() - 2)) != kSection) {
                return Error("unknown section; only [installation] is known");
            }
            inSection_ = true;
            return {};
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) return Error("expected key = value");
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        if (key.empty()) return Error("expected key = value");
        int which = -1;
        for (int i = 0; i < kKeyCount; ++i) {
            if (key == kKeys[i]) which = i;
        }
        if (which < 0) {
            // Naming a misspelt key helps; but a value typed where the name belongs must not
            // be echoed, so only a short name without digits is named.
            const bool nameable =
                key.size() <= 24 && std::all_of(key.begin(), key.end(), [](char c) {
                    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
                });
            return Error("unknown key", nameable ? key : std::string_view{});
        }
        // The name is checked before the section, so an unknown key is reported as unknown even
        // above the header, while a known key there is refused.
        if (!inSection_) return Error("key outside the [installation] section", key);
        // A key given twice is an error even when both values agree.
        if (seen_[which]) return Error("key given twice", key);
        seen_[which] = true;
        switch (which) {
            case 0:
                if (!ParseKey(value, settings_.SystemKey)) return Error(kNot32Digits, key);
                // The first eight bytes must equal the last eight; on this error the bytes stay in
                // settings_, but an error means Settings is never returned.
                if (std::memcmp(settings_.SystemKey, settings_.SystemKey + 8, 8) != 0) {
                    return Error("the two halves of the key must be equal", key);
                }
                return {};
            case 1:
                if (!ParseKey(value, settings_.SystemMarker)) return Error(kNot32Digits, key);
                return {};
            case 2:
                if (!ParseKey(value, settings_.DefaultKey)) return Error(kNot32Digits, key);
                return {};
            // Index 4 is Register, stored as trimmed; an empty value sets no register.
            case 4:
                settings_.Register = std::string(value);
                return {};
            // Index 3, Ports, is the only one left for default.
            default:
                if (!ParsePorts(value, settings_.Ports)) {
                    return Error("empty entry in the comma-separated list", key);
                }
                return {};
        }
    }

    Installation& Settings() { return settings_; }

  private:
    static constexpr int kKeyCount = 5;
    static constexpr std::string_view kKeys[kKeyCount] = {"SystemKey", "SystemMarker", "DefaultKey",
                                                          "Ports", "Register"};
    static constexpr std::string_view kNot32Digits = "expected exactly 32 hex digits";

    // The path passes through PrintableText so control characters in it cannot reach a terminal,
    // e.g. "/etc/t.ini:7: key given twice (key Ports)".
    std::string Error(std::string_view problem, std::string_view key = {}) const {
        std::string text =
            PrintableText(path_) + ":" + std::to_string(lineNumber_) + ": " + std::string(problem);
        if (!key.empty()) text += " (key " + std::string(key) + ")";
        return text;
    }

    const std::string& path_;
    // Keys a file leaves out keep their built-in values.
    Installation settings_ = DefaultInstallation();
    size_t lineNumber_ = 0;
    bool inSection_ = false;
    // Indexed like kKeys; a second line with the same key is caught here.
    bool seen_[kKeyCount] = {};
};

}  // namespace

SettingsResult LoadInstallation(const std::string& path) {
    SettingsResult result;
    SettingsFileText file = ReadSettingsFile(path);
    if (!file.Error.empty()) {
        result.Error = std::move(file.Error);
        return result;
    }
    std::string& content = file.Content;

    SettingsParser parser(path);
    std::string_view rest = content;
    // Dropping a leading UTF-8 byte order mark lets the first line still be read as a section
    // header.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    // Stops at the first error; a last line without a newline is still taken, since find gives
    // npos and the rest of the view is used.
    while (!rest.empty() && result.Error.empty()) {
        const size_t newline = rest.find('\n');
        result.Error = parser.Take(rest.substr(0, newline));
        rest = newline == std::string_view::npos ? std::string_view{} : rest.substr(newline + 1);
    }
    // The file text, keys included, is overwritten whether or not parsing succeeded.
    Wipe(content);
    // On error Settings stays empty and the file's warning is dropped; only the error is returned.
    if (result.Error.empty()) {
        result.Settings = parser.Settings();
        result.Warning = std::move(file.Warning);
    }
    return result;
}

std::string DefaultSettingsPath() {
#ifdef _WIN32
    const std::optional<std::string> appData = EnvironmentText("APPDATA");
    // An unset or empty variable gives an empty path, which LoadInstallationOrDefault takes as no
    // per-user file.
    if (!appData || appData->empty()) return {};
    return *appData + "\\Tessel\\tessel.ini";
#else
    const std::optional<std::string> config = EnvironmentText("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base-directory rules say.
    if (config && config->starts_with('/')) return *config + "/tessel/tessel.ini";
    const std::optional<std::string> home = EnvironmentText("HOME");
    if (!home || home->empty()) return {};
    return *home + "/.config/tessel/tessel.ini";
#endif
}

SettingsResult LoadInstallationOrDefault(const std::string& path) {
    if (!path.empty()) return LoadInstallation(path);
    const std::string perUser = DefaultSettingsPath();
    std::error_code error;
    // An error while checking existence counts as no file, so the built-in values are used.
    if (!perUser.empty() && std::filesystem::exists(FilePath(perUser), error)) {
        return LoadInstallation(perUser);
    }
    SettingsResult result;
    result.Settings = DefaultInstallation();
    return result;
}

}  // namespace tessel
