/*
 * Converts UTF-8 file names and environment texts for the system. On Windows it goes through the
 * wide-character interfaces, converting with WideCharToMultiByte and MultiByteToWideChar.
 * Elsewhere the bytes pass through unchanged.
 */
#include "personalisation/file_name.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tessel {

#ifdef _WIN32

std::string Utf8FromWide(const wchar_t* wide) {
    // With -1 the input is read up to its NUL, and the size returned counts that NUL. A result of
    // 0 (failure) or 1 (empty text) gives an empty string.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string text(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    // The conversion wrote the NUL into the string's own characters, so it is dropped here.
    text.pop_back();  // the terminating NUL
    return text;
}

std::wstring WideFromUtf8(std::string_view utf8) {
    // Empty input returns early, since a zero byte count cannot be converted.
    if (utf8.empty()) return {};
    const int bytes = static_cast<int>(utf8.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, wide.data(), length);
    return wide;
}

std::filesystem::path FilePath(const std::string& utf8) {
    return std::filesystem::path(WideFromUtf8(utf8));
}

std::optional<std::string> EnvironmentText(const char* name) {
    // Each byte of the name becomes one wide character, as it does for an ASCII variable name.
    const std::wstring wideName(name, name + std::char_traits<char>::length(name));
    const wchar_t* value = ::_wgetenv(wideName.c_str());
    if (value == nullptr) return std::nullopt;
    return Utf8FromWide(value);
}

#else

std::filesystem::path FilePath(const std::string& utf8) { return std::filesystem::path(utf8); }

std::optional<std::string> EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

#endif

}  // namespace tessel
