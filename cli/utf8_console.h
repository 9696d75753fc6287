#pragma once

namespace tessel {

// Our messages are UTF-8. A Windows console shows bytes in its output code page (an OEM page
// such as 866 or 437 by default), so while the program runs the console is switched to UTF-8
// and then given its own page back. Elsewhere terminals take UTF-8 as it is.
class Utf8Console {
  public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

  private:
    unsigned int previous_ = 0;  // 0: nothing to restore
};

}  // namespace tessel
