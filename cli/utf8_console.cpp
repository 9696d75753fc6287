#include "cli/utf8_console.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tessel {

#ifdef _WIN32
Utf8Console::Utf8Console() {
    // Without a console (output to a file or a pipe) there is no page to set: bytes go as they are.
    const UINT page = ::GetConsoleOutputCP();
    if (page != 0 && page != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) previous_ = page;
}

Utf8Console::~Utf8Console() {
    if (previous_ != 0) ::SetConsoleOutputCP(previous_);
}
#else
Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;
#endif

}  // namespace tessel
