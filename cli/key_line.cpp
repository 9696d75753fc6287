/*
 * Reads the key line of `--key -` in 64-byte chunks into a string that is reserved once, so its
 * text is never moved to a new allocation. Each failure wipes what has been collected and returns
 * an empty text with a status. KeyLineProblem turns each status into the operator's message.
 */
#include "cli/key_line.h"

#include <cerrno>
#include <cstring>

#include "card/secure_wipe.h"

namespace tessel {

namespace {

// Wipes the chunk buffer however the read ends.
struct WipedChunk {
    char Bytes[64]{};
    ~WipedChunk() { SecureWipe(Bytes, sizeof Bytes); }
};

}  // namespace

KeyLine ReadKeyLine(const ReadInput& read) {
    KeyLine line;
    // Never grows: the line is refused before it would pass the reserved size.
    line.Text.reserve(kLongestKeyLine + 1);
    WipedChunk chunk;
    bool any = false;
    for (;;) {
        // errno is cleared so that the EINTR check applies to this read only.
        errno = 0;
        const long n = read(chunk.Bytes, sizeof chunk.Bytes);
        if (n < 0) {
            // A read interrupted by a signal is retried instead of counting as a failure.
            if (errno == EINTR) continue;
            SecureWipe(line.Text.data(), line.Text.size());
            line.Text.clear();
            line.Status = KeyLineStatus::Unreadable;
            return line;
        }
        if (n == 0) break;
        any = true;
        const size_t count = static_cast<size_t>(n);
        const void* end = std::memchr(chunk.Bytes, '\n', count);
        const size_t taken = end == nullptr
                                 ? count
                                 : static_cast<size_t>(static_cast<const char*>(end) - chunk.Bytes);
        // Allows one byte over the limit to hold a trailing '\r'; example: 257 bytes ending in
        // '\r' pass here and are cut to 256 below, while any longer line is refused before the
        // append could outgrow the reserved size.
        if (line.Text.size() + taken > kLongestKeyLine + 1) {
            SecureWipe(line.Text.data(), line.Text.size());
            line.Text.clear();
            line.Status = KeyLineStatus::TooLong;
            return line;
        }
        line.Text.append(chunk.Bytes, taken);
        if (end != nullptr) break;
    }
    if (!line.Text.empty() && line.Text.back() == '\r') {
        // The '\r' is zeroed first, because pop_back alone would leave that byte in the buffer.
        line.Text.back() = '\0';
        line.Text.pop_back();
    }
    if (line.Text.size() > kLongestKeyLine) {
        SecureWipe(line.Text.data(), line.Text.size());
        line.Text.clear();
        line.Status = KeyLineStatus::TooLong;
        return line;
    }
    // any tells input that ended with no bytes at all apart from a line that was read; a lone "\n"
    // gives Read with an empty text.
    line.Status = any ? KeyLineStatus::Read : KeyLineStatus::Empty;
    return line;
}

const char* KeyLineProblem(KeyLineStatus status) {
    switch (status) {
        case KeyLineStatus::Read:
            return "";
        case KeyLineStatus::Empty:
            return "--key -: no key text on standard input";
        case KeyLineStatus::TooLong:
            return "--key -: the line on standard input is longer than 256 characters";
        case KeyLineStatus::Unreadable:
            return "--key -: standard input cannot be read";
    }
    return "";
}

}  // namespace tessel
