/*
 * Checks that the trace of card exchanges, which the library writes to the view set as its Form,
 * shows bytes from key pages as "**" and shows everything else in clear. A scripted reader answers
 * each exchange, and TearDown fails the test if any scripted answer is left unused. Taken
 * together, the write and read cases mask pages 21 to 24 and 44 to 47, and leave pages 20, 25, 42,
 * 43 and 48 visible. The last two tests check that an unrelated command is shown in full, and that
 * a failed exchange does not reveal the bytes of an earlier key read.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "card/vexa_lib.h"
#include "tests/card/hex.h"
#include "tests/card/scripted_reader.h"
#include "tests/card/test_doubles.h"

namespace tessel {
namespace {

using test::Hex;
using R = test::ScriptedReader;

class TraceMaskTest : public testing::Test {
  protected:
    // The trace must go to the recording view before any exchange, because each exchange adds its
    // TX and RX lines to view.trace.
    void SetUp() override { lib.Form = &view; }
    // Every answer a test queues must be used; one left over means the library made fewer
    // exchanges than the test planned.
    void TearDown() override { EXPECT_TRUE(reader.ScriptUsedUp()); }

    VirtualClock clock;
    test::ScriptedReader reader{clock};
    test::FixedRandom random;
    // Members are built in declaration order, so clock, reader and random exist before lib takes
    // them; view is only linked in SetUp.
    TVexaLib lib{reader, clock, random};
    test::RecordingView view;
};

// A page to write, and whether its four data bytes must appear as asterisks in the trace.
struct WriteCase {
    uint8_t page;
    bool secret;
};

class WriteTrace : public TraceMaskTest, public testing::WithParamInterface<WriteCase> {};

TEST_P(WriteTrace, HidesTheFourBytesOfAKeyPage) {
    const WriteCase& c = GetParam();
    // TearDown requires this one scripted answer to be used, and the trace size below shows it was
    // the only exchange.
    reader.Expect(0x52, std::nullopt, R::Status(0x55));
    const uint8_t data[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    EXPECT_EQ(lib.WritePage(c.page, data), 0);
    // One TX line and one RX line.
    ASSERT_EQ(view.trace.size(), 2u);
    char page[4];
    // Two hex digits, a blank and the terminator fill the four chars exactly; page 21 gives "15 ".
    std::snprintf(page, sizeof page, "%2.2X ", c.page);
    // Only the four data bytes are masked; the page number before them and the twelve zero bytes
    // after them stay visible.
    const std::string bytes = c.secret ? "** ** ** ** " : "A1 B2 C3 D4 ";
    EXPECT_EQ(view.trace[0],
              "TX 52: " + std::string(page) + bytes + "00 00 00 00 00 00 00 00 00 00 00 00 ");
}

INSTANTIATE_TEST_SUITE_P(Pages, WriteTrace,
                         testing::Values(WriteCase{20, false}, WriteCase{21, true},
                                         WriteCase{24, true}, WriteCase{25, false},
                                         WriteCase{42, false}, WriteCase{43, false},
                                         WriteCase{44, true}, WriteCase{47, true},
                                         WriteCase{48, false}),
                         [](const auto& info) { return "Page" + std::to_string(info.param.page); });

// The answer always holds bytes 00 to 0F, so each byte's position in the shown line tells which of
// the four pages it came from.
struct ReadCase {
    uint8_t page;
    const char* shown;  // the sixteen bytes as the trace should show them
};

class ReadTrace : public TraceMaskTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTrace, HidesTheBytesThatCameFromKeyPages) {
    const ReadCase& c = GetParam();
    reader.Expect(0x51, std::nullopt,
                  R::Data(Hex("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F")));
    uint8_t out[16];
    EXPECT_EQ(lib.ReadPages(c.page, out), 0);
    ASSERT_EQ(view.trace.size(), 2u);
    // The RX line holds four bytes per page from c.page on; page 42 reads pages 42 to 45, so the
    // last eight bytes, from pages 44 and 45, are masked.
    EXPECT_EQ(view.trace[1], std::string("RX 00: ") + c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ReadTrace,
    testing::Values(ReadCase{16, "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F "},
                    ReadCase{18, "00 01 02 03 04 05 06 07 08 09 0A 0B ** ** ** ** "},
                    ReadCase{20, "00 01 02 03 ** ** ** ** ** ** ** ** ** ** ** ** "},
                    ReadCase{24, "** ** ** ** 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F "},
                    ReadCase{42, "00 01 02 03 04 05 06 07 ** ** ** ** ** ** ** ** "},
                    ReadCase{45, "** ** ** ** ** ** ** ** ** ** ** ** 0C 0D 0E 0F "}),
    [](const auto& info) { return "Page" + std::to_string(info.param.page); });

TEST_F(TraceMaskTest, OtherCommandsAreShownInFull) {
    // A pass-through whose first data byte happens to be a key page number, and its answer.
    reader.Expect(0x4A, std::nullopt, R::Data(Hex("2C 11 22 33 44")));
    uint8_t answer[32];
    const uint8_t bytes[] = {0x2C, 0x55, 0x66, 0x77, 0x88};
    (void)lib.Transceive(bytes, sizeof bytes, answer);
    ASSERT_EQ(view.trace.size(), 2u);
    // The payload appears in full after a leading 01, even though its first byte 2C equals key
    // page 44, so byte values alone do not trigger masking.
    EXPECT_EQ(view.trace[0], "TX 4A: 01 2C 55 66 77 88 ");
    EXPECT_EQ(view.trace[1], "RX 00: 2C 11 22 33 44 ");
}

TEST_F(TraceMaskTest, AFailedReadAfterAKeyReadStillHidesTheOldBytes) {
    // The RX line of a failed exchange repeats the last data answer: still the key read's.
    reader.Expect(0x51, Hex("2C"), R::Data(Hex("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F")));
    reader.Expect(0x52, std::nullopt, R::Status(7));
    uint8_t out[16];
    // A read from page 44 brings in the bytes of key pages 44 to 47.
    EXPECT_EQ(lib.ReadPages(44, out), 0);
    const uint8_t data[4] = {1, 2, 3, 4};
    // The status 7 answer makes the write fail with 6, and its RX line then repeats the last data
    // answer.
    EXPECT_EQ(lib.WritePage(4, data), 6);
    ASSERT_EQ(view.trace.size(), 4u);
    // trace[3] is the failed write's RX line; finding none of the clear key-read bytes there shows
    // the repeated answer is still masked.
    EXPECT_EQ(view.trace[3].find("00 01 02"), std::string::npos) << view.trace[3];
}

}  // namespace
}  // namespace tessel
