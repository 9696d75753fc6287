#pragma once

#include <cstdlib>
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

// Sets an environment variable (nullptr: removes it) and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        Set(name, value);
    }
    ~ScopedEnv() { Set(name_, had_ ? old_.c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    static void Set(const char* name, const char* value) {
#ifdef _WIN32
        // An empty value removes the variable.
        ::_putenv_s(name, value ? value : "");
#else
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
#endif
    }

    const char* name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace tessel::test
