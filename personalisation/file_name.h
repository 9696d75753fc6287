#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

// The program keeps file names and environment texts in UTF-8. These make a UTF-8 name into
// one the system opens, and read an environment variable as UTF-8: on Windows through the
// wide-character interfaces, so that a folder with Cyrillic in its name (a Russian operator's
// own user folder) opens whatever the code page; elsewhere the bytes are used as they are.
[[nodiscard]] std::filesystem::path FilePath(const std::string& utf8);
[[nodiscard]] std::optional<std::string> EnvironmentText(const char* name);

#ifdef _WIN32
// A text of the wide-character interfaces (arguments, environment) in UTF-8, and back.
[[nodiscard]] std::string Utf8FromWide(const wchar_t* wide);
[[nodiscard]] std::wstring WideFromUtf8(std::string_view utf8);
#endif

}  // namespace tessel
