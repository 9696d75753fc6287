#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tessel {

// Reads up to `size` bytes of standard input into `buffer`: the count, 0 at its end, negative
// on an error. Raw reads, so that no stream keeps a copy of a key in a buffer of its own.
using ReadInput = std::function<long(char* buffer, size_t size)>;

// The longest key line taken: 32 digits with room for blanks between them.
inline constexpr size_t kLongestKeyLine = 256;

enum class KeyLineStatus { Read, Empty, TooLong, Unreadable };

struct KeyLine {
    KeyLineStatus Status = KeyLineStatus::Empty;
    std::string Text;  // the first line without its line end; the caller wipes it
};

// The key text of `--key -`: the first line of standard input, at most kLongestKeyLine bytes.
// Reading stops at the line end or just past the limit, so an endless input is refused after
// a few hundred bytes. Every byte read passes through one small buffer, wiped before return.
[[nodiscard]] KeyLine ReadKeyLine(const ReadInput& read);

// What the key line's status means to the operator; empty for Read.
[[nodiscard]] const char* KeyLineProblem(KeyLineStatus status);

}  // namespace tessel
