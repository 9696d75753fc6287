#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace tessel {

// How much of `bytes` is whole UTF-8 characters: a character cut off at the end waits for the
// rest of its bytes. Bytes that are not UTF-8 at all count as whole (they are shown as they are).
[[nodiscard]] size_t WholeUtf8Prefix(std::string_view bytes);

// Our messages are UTF-8. A Windows console would show their bytes in its own code page (866
// or 437, not UTF-8), and the C runtime converts on its own besides; so while this object lives,
// std::cout and std::cerr write to a console through the wide-character console API. Output to
// a file or a pipe, and every other platform, gets the bytes as they are.
class ConsoleOutput {
  public:
    ConsoleOutput();
    ~ConsoleOutput();
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tessel
