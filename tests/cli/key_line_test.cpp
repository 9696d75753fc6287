/*
 * Tests ReadKeyLine, which reads the key text from a ReadInput callback that stands in for
 * standard input and returns a KeyLine with a status and the text. The cases cover line endings,
 * empty input, input split into reads of different sizes, input that never ends, lines over the
 * limit, a failing read and a read interrupted once.
 */
#include "cli/key_line.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "tests/cli/cli_fixture.h"

namespace tessel {
namespace {

using test::InputOf;

TEST(KeyLine, FirstLineOfStandardInputWhateverTheReadSizes) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"0F1E2D3C\nsecond line\n", "0F1E2D3C"},
        {"0F1E2D3C\r\n", "0F1E2D3C"},  // typed on Windows
        {"0F1E2D3C", "0F1E2D3C"},      // no line end
        {"\n", ""},                    // an empty key text: the operation refuses it
        {"", std::nullopt},            // nothing at all
        {std::string(256, 'A') + "\n", std::string(256, 'A')},
        {std::string(256, 'A') + "\r\n", std::string(256, 'A')},
        {std::string(256, 'A'), std::string(256, 'A')},
    };
    // Every case runs with reads of 1, 7 and 4096 bytes. Single bytes split "\r\n" across two
    // reads, 7 cuts mid-line, and 4096 hands over everything at once.
    for (const size_t chunk : {size_t{1}, size_t{7}, size_t{4096}}) {
        // The 256-character lines check that text right at the accepted length still reads whole,
        // whatever the read size.
        for (const auto& [input, expected] : cases) {
            const KeyLine line = ReadKeyLine(InputOf(input, chunk));
            if (expected) {
                EXPECT_EQ(line.Status, KeyLineStatus::Read) << input << " in reads of " << chunk;
                EXPECT_EQ(line.Text, *expected) << input << " in reads of " << chunk;
            } else {
                EXPECT_EQ(line.Status, KeyLineStatus::Empty) << "in reads of " << chunk;
            }
        }
    }
}

// Standard input that never ends (/dev/zero, yes): the line is refused after a few hundred
// bytes, not read until memory runs out.
TEST(KeyLine, EndlessOrLongInputIsRefusedAfterABoundedRead) {
    // None of these fills contains a newline, so the line never ends. A stream of '\r' checks that
    // a carriage return alone does not end the line.
    for (const char fill : {'\0', 'A', '\r'}) {
        size_t handedOut = 0;
        // Each call fills the whole buffer and counts the bytes, which measures how much
        // ReadKeyLine asked for before it gave up.
        const ReadInput endless = [&](char* buffer, size_t size) {
            std::memset(buffer, fill, size);
            handedOut += size;
            return static_cast<long>(size);
        };
        const KeyLine line = ReadKeyLine(endless);
        EXPECT_EQ(line.Status, KeyLineStatus::TooLong) << int{fill};
        EXPECT_TRUE(line.Text.empty());
        // The reader must stop within twice kLongestKeyLine bytes, whatever the fill.
        EXPECT_LE(handedOut, 2 * kLongestKeyLine) << int{fill};
    }
    // 256 characters pass in the first test, so 257, with or without a line end, is just over the
    // limit.
    EXPECT_EQ(ReadKeyLine(InputOf(std::string(257, 'A') + "\n")).Status, KeyLineStatus::TooLong);
    EXPECT_EQ(ReadKeyLine(InputOf(std::string(300, 'A'))).Status, KeyLineStatus::TooLong);
}

TEST(KeyLine, ReadErrorIsReportedAndAnInterruptedReadIsRetried) {
    // A read error other than EINTR gives Unreadable instead of a line.
    const ReadInput broken = [](char*, size_t) {
        errno = EIO;
        return -1L;
    };
    EXPECT_EQ(ReadKeyLine(broken).Status, KeyLineStatus::Unreadable);

    bool interrupted = false;
    // The first call fails with EINTR. ReadKeyLine must call again, and the second call hands over
    // the line.
    const ReadInput once = [&, rest = InputOf("0A0B\n")](char* buffer, size_t size) {
        if (!interrupted) {
            interrupted = true;
            errno = EINTR;
            return -1L;
        }
        return rest(buffer, size);
    };
    const KeyLine line = ReadKeyLine(once);
    EXPECT_EQ(line.Status, KeyLineStatus::Read);
    EXPECT_EQ(line.Text, "0A0B");
}

}  // namespace
}  // namespace tessel
