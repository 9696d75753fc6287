#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace tessel::test {

// Where the per-user settings file is looked for: the variable naming the directory, and the
// file below it.
#ifdef _WIN32
inline constexpr const char* kPerUserSettingsVariable = "APPDATA";
inline constexpr const char* kPerUserSettingsFile = "Tessel/tessel.ini";
#else
inline constexpr const char* kPerUserSettingsVariable = "XDG_CONFIG_HOME";
inline constexpr const char* kPerUserSettingsFile = "tessel/tessel.ini";
#endif

// Sets an environment variable (nullptr or nullopt: removes it) and puts the old value back.
// A path value keeps every character of it, Cyrillic ones on Windows included.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value)
        : ScopedEnv(name, value != nullptr ? std::optional<std::filesystem::path>(value)
                                           : std::nullopt) {}
    ScopedEnv(const char* name, const std::optional<std::filesystem::path>& value) : name_(name) {
        if (const Native* old = Get(name)) old_ = old;
        Set(name, value ? value->c_str() : nullptr);
    }
    ~ScopedEnv() { Set(name_, old_ ? old_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    using Native = std::filesystem::path::value_type;
    using NativeText = std::filesystem::path::string_type;

#ifdef _WIN32
    static NativeText Wide(const char* name) { return NativeText(name, name + std::strlen(name)); }
    static const Native* Get(const char* name) { return ::_wgetenv(Wide(name).c_str()); }
    static void Set(const char* name, const Native* value) {
        // An empty value removes the variable.
        ::_wputenv_s(Wide(name).c_str(), value ? value : L"");
    }
#else
    static const Native* Get(const char* name) { return std::getenv(name); }
    static void Set(const char* name, const Native* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
#endif

    const char* name_;
    std::optional<NativeText> old_;
};

}  // namespace tessel::test
