/*
 * Routes std::cout and std::cerr through the Windows wide-character console API when they are
 * attached to a console, and leaves every other target and platform as it is. WholeUtf8Prefix
 * decides how much of the buffered UTF-8 can be converted now. WideConsoleBuffer collects bytes
 * and converts that prefix at each line end or flush. ConsoleBinding swaps such a buffer into one
 * stream for its own lifetime and puts the previous buffer back afterwards, and ConsoleOutput owns
 * one binding per stream through Impl.
 */
#include "cli/console_output.h"

#ifdef _WIN32
#include <windows.h>

#include <iostream>
#include <streambuf>
#include <string>

#include "personalisation/file_name.h"
#endif

namespace tessel {

size_t WholeUtf8Prefix(std::string_view bytes) {
    // Only the last three bytes can belong to an unfinished character.
    const size_t size = bytes.size();
    for (size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        // The lead byte gives the character's length; example: "é" is C3 A9, and if only C3 has
        // arrived, back=1 gives length 2 > 1, so the result is size-1; with both bytes, back=1
        // skips A9, back=2 finds C3 with length 2, not above 2, so the whole size is returned.
        const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    // Reached only when every byte examined is a continuation byte, and the whole string then
    // counts as whole.
    return size;
}

#ifdef _WIN32
namespace {

// Collects the stream's bytes and writes whole characters at each flush (and each line).
class WideConsoleBuffer final : public std::streambuf {
  public:
    explicit WideConsoleBuffer(HANDLE console) : console_(console) {}

  protected:
    int_type overflow(int_type c) override {
        // An overflow call carrying eof adds no byte; not_eof reports success.
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        pending_ += traits_type::to_char_type(c);
        if (c == '\n') Write();
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        pending_.append(text, static_cast<size_t>(count));
        if (pending_.find('\n') != std::string::npos) Write();
        return count;
    }
    int sync() override {
        Write();
        return 0;
    }

  private:
    void Write() {
        // The bytes of a character cut off at the end stay in pending_ until a later write
        // completes them.
        const size_t whole = WholeUtf8Prefix(pending_);
        if (whole == 0) return;
        const std::wstring wide = WideFromUtf8(std::string_view(pending_).substr(0, whole));
        if (!wide.empty()) {
            DWORD written = 0;
            ::WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written,
                            nullptr);
        }
        pending_.erase(0, whole);
    }

    HANDLE console_;
    std::string pending_;
};

// One standard stream bound to its console while the object lives.
class ConsoleBinding {
  public:
    ConsoleBinding(std::ostream& stream, DWORD handleId) : stream_(stream) {
        const HANDLE handle = ::GetStdHandle(handleId);
        DWORD mode = 0;
        // When the handle is not a console (a file, a pipe, or no handle), the stream keeps its
        // own buffer, buffer_ stays null, and the destructor does nothing.
        if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !::GetConsoleMode(handle, &mode))
            return;
        // Flushes bytes held by the old buffer so that they come out before anything written
        // through the new one.
        stream_.flush();
        buffer_ = std::make_unique<WideConsoleBuffer>(handle);
        previous_ = stream_.rdbuf(buffer_.get());
    }
    ~ConsoleBinding() {
        if (!buffer_) return;
        // The flush calls sync, which writes the whole characters still pending before the old
        // buffer returns.
        stream_.flush();
        stream_.rdbuf(previous_);
    }
    ConsoleBinding(const ConsoleBinding&) = delete;
    ConsoleBinding& operator=(const ConsoleBinding&) = delete;

  private:
    std::ostream& stream_;
    std::unique_ptr<WideConsoleBuffer> buffer_;
    std::streambuf* previous_ = nullptr;
};

}  // namespace

// The members are built in order, Out then Err, and are destroyed in reverse.
struct ConsoleOutput::Impl {
    ConsoleBinding Out{std::cout, STD_OUTPUT_HANDLE};
    ConsoleBinding Err{std::cerr, STD_ERROR_HANDLE};
};

ConsoleOutput::ConsoleOutput() : impl_(std::make_unique<Impl>()) {}
#else
struct ConsoleOutput::Impl {};

ConsoleOutput::ConsoleOutput() = default;
#endif

ConsoleOutput::~ConsoleOutput() = default;

}  // namespace tessel
