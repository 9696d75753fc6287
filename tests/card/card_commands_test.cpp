/*
 * Exercises the library's card commands against a scripted reader: each test lists the exact
 * requests it expects, byte for byte, and the answer each one gets. The reader decodes every frame
 * the library writes, checks it against the next scripted step, and queues the scripted reply for
 * the library to read. TearDown then checks that every step was used. The fixture shares one
 * virtual clock between the reader and the library, so the library's timeouts pass without real
 * waiting. The random source has nothing queued, so no test here may need a challenge.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "card/vexa_lib.h"
#include "tests/card/hex.h"
#include "tests/card/scripted_reader.h"
#include "tests/card/test_doubles.h"

namespace tessel {
namespace {

using test::Bytes;
using test::Hex;
using R = test::ScriptedReader;

constexpr uint8_t kCardSilent = 7;  // the reader's own status; the library reports it as 6
// The reader status these tests use to answer page writes; WritePage and WritePages return 0 on
// it.
constexpr uint8_t kWritten = 0x55;

// An Ultralight C's select answer: two bytes the system ignores, SAK 0, a 7-byte UID.
const std::vector<uint8_t> kUltralightCSelect = Hex("44 00 00 04 11 22 33 44 55 66");

class CardCommands : public testing::Test {
  protected:
    // A step that is still listed means the library made fewer exchanges than the test claims, so
    // this check catches that even in tests that pass every EXPECT.
    void TearDown() override { EXPECT_TRUE(reader.ScriptUsedUp()) << "script not used up"; }

    // An ASSERT inside a void helper returns only from the helper, so the calling test goes on
    // after a failed select.
    void SelectUltralightC() {
        reader.Expect(0x45, Hex("00"), R::Data(kUltralightCSelect));
        ASSERT_EQ(lib.SelectCard(), 0);
    }

    // Members are built in declaration order: the reader keeps a reference to the clock, and the
    // library uses the reader, clock and random source, so this order has to stay.
    VirtualClock clock;
    test::ScriptedReader reader{clock};
    test::FixedRandom random;
    TVexaLib lib{reader, clock, random};
};

TEST_F(CardCommands, SelectKeepsWhatTheCardReportsAndIsNotRepeatedWhileSelected) {
    SelectUltralightC();
    EXPECT_EQ(lib.Card.CardType, 0x00);
    EXPECT_EQ(lib.Card.UidLength, 7);
    EXPECT_EQ(Bytes(lib.Card.Uid, 7), Hex("04 11 22 33 44 55 66"));
    EXPECT_EQ(lib.Card.Selected, 1);

    // Already selected: no exchange at all (the script would object to one).
    EXPECT_EQ(lib.SelectCard(), 0);
    // Requests() counts only what came after the search, so 1 means the first select and nothing
    // more.
    EXPECT_EQ(reader.Requests().size(), 1u);
}

TEST_F(CardCommands, ResetClearsTheRecordWhateverTheReaderSays) {
    SelectUltralightC();
    // The reader answers with the failure status 0x0A, and the record is still cleared.
    reader.Expect(0x22, std::vector<uint8_t>{}, R::Status(0x0A));
    lib.ResetCard();
    // This compares the whole record as raw bytes, Reserved and any padding included, so every
    // byte must be zero.
    EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>(&lib.Card), sizeof lib.Card),
              std::vector<uint8_t>(sizeof lib.Card, 0));
    // No longer selected: the next select asks the reader again.
    SelectUltralightC();
}

TEST_F(CardCommands, SilentCardIsAskedThreeTimesThenReportedAbsentWithRecordCleared) {
    // The record is filled with nonzero values first, so that the clearing on failure can be seen.
    lib.Card.CardType = 0x08;
    lib.Card.UidLength = 4;
    std::memset(lib.Card.Uid, 0xA5, sizeof lib.Card.Uid);
    std::memset(lib.Card.Reserved, 0xA5, sizeof lib.Card.Reserved);
    for (int i = 0; i < 3; ++i) reader.Expect(0x45, Hex("00"), R::Status(kCardSilent));
    EXPECT_EQ(lib.SelectCard(), 6);
    EXPECT_EQ(reader.Commands(), Hex("45 45 45"));
    EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>(&lib.Card), sizeof lib.Card),
              std::vector<uint8_t>(sizeof lib.Card, 0));
}

// The 0x0A failure on the second try is retried as well, so retries are not kept for a silent card
// alone.
TEST_F(CardCommands, SelectSucceedsOnItsLastTry) {
    reader.Expect(0x45, Hex("00"), R::Status(kCardSilent));
    reader.Expect(0x45, Hex("00"), R::Status(0x0A));
    reader.Expect(0x45, Hex("00"), R::Data(kUltralightCSelect));
    EXPECT_EQ(lib.SelectCard(), 0);
    EXPECT_EQ(lib.Card.Selected, 1);
}

struct SelectAnswerCase {
    const char* name;
    const char* answer;
    uint8_t result;
    uint8_t cardType;
    uint8_t uidLength;
    bool halted;
};

class SelectAnswer : public CardCommands, public testing::WithParamInterface<SelectAnswerCase> {};

// With the shown cases, UidLength is the answer length minus 3 and CardType is the answer's third
// byte. For example, the ten-byte answer gives 10 - 3 = 7 and type 0x00, and the thirteen-byte one
// gives 10 and 0x20. A six-byte answer returns 6 and leaves both fields at 0.
TEST_P(SelectAnswer, LengthDecidesWhetherTheCardCounts) {
    const SelectAnswerCase& c = GetParam();
    reader.Expect(0x45, Hex("00"), R::Data(Hex(c.answer)));
    // A short answer is no usable card: the reader is told to halt it (status not examined).
    if (c.halted) reader.Expect(0x43, std::vector<uint8_t>{}, R::Status(kCardSilent));
    EXPECT_EQ(lib.SelectCard(), c.result);
    EXPECT_EQ(lib.Card.CardType, c.cardType);
    EXPECT_EQ(lib.Card.UidLength, c.uidLength);
    EXPECT_EQ(lib.Card.Selected, c.result == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, SelectAnswer,
    testing::Values(SelectAnswerCase{"SixBytes", "44 00 08 01 02 03", 6, 0, 0, true},
                    SelectAnswerCase{"SevenBytes", "04 00 08 01 02 03 04", 0, 0x08, 4, false},
                    SelectAnswerCase{"TenBytes", "44 00 00 04 11 22 33 44 55 66", 0, 0x00, 7,
                                     false},
                    SelectAnswerCase{"ThirteenBytes", "44 00 20 01 02 03 04 05 06 07 08 09 0A", 0,
                                     0x20, 10, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Transceive puts 0x01 ahead of the card bytes, so {1A 00} goes out as "01 1A 00" under command
// 0x4A. The card's answer comes back whole and the rest of the buffer is zeroed.
TEST_F(CardCommands, TransceiveFramesCardBytesBehindOne) {
    reader.Expect(0x4A, Hex("01 1A 00"), R::Data(Hex("AF 01 02 03 04 05 06 07 08")));
    uint8_t answer[32];
    std::memset(answer, 0xEE, sizeof answer);
    const uint8_t bytes[] = {0x1A, 0x00};
    EXPECT_EQ(lib.Transceive(bytes, 2, answer), 0);
    std::vector<uint8_t> expected = Hex("AF 01 02 03 04 05 06 07 08");
    expected.resize(32, 0);
    EXPECT_EQ(Bytes(answer), expected) << "answer cleared behind the card's bytes";

    // The wire bytes of that request: FD, sequence, 4A, 01 1A 00, FCS, FE.
    const auto& wire = reader.Writes().back();
    // 9 = start, sequence, command, three data bytes, two check bytes and end.
    ASSERT_EQ(wire.size(), 9u);
    EXPECT_EQ(wire[0], 0xFD);
    EXPECT_EQ(Bytes(wire.data() + 2, 4), Hex("4A 01 1A 00"));
    EXPECT_EQ(wire.back(), 0xFE);
}

// The answer is 60 bytes long but only 32 are copied. guard sits right after answer, because a
// struct of byte arrays has no padding, so any write past 32 would show in it.
TEST_F(CardCommands, TransceiveNeverWritesPastItsAnswerBuffer) {
    std::vector<uint8_t> longAnswer(60);
    for (size_t i = 0; i < longAnswer.size(); ++i) longAnswer[i] = static_cast<uint8_t>(i + 1);
    reader.Expect(0x4A, Hex("01 30 04"), R::Data(longAnswer));
    struct {
        uint8_t answer[32];
        uint8_t guard[32];
    } area;
    std::memset(&area, 0xEE, sizeof area);
    const uint8_t bytes[] = {0x30, 0x04};
    EXPECT_EQ(lib.Transceive(bytes, 2, area.answer), 0);
    EXPECT_EQ(Bytes(area.answer), Bytes(longAnswer.data(), 32));
    EXPECT_EQ(Bytes(area.guard), std::vector<uint8_t>(32, 0xEE));
}

// The second call fails with 6, yet the buffer holds the first answer "00 04 03", followed by the
// zero that the first call's clearing left.
TEST_F(CardCommands, TransceiveAfterAFailureHoldsTheLastDataAnswer) {
    reader.Expect(0x4A, Hex("01 60"), R::Data(Hex("00 04 03")));
    reader.Expect(0x4A, Hex("01 60"), R::Status(kCardSilent));
    uint8_t answer[32];
    const uint8_t version = 0x60;
    EXPECT_EQ(lib.Transceive(&version, 1, answer), 0);
    EXPECT_EQ(lib.Transceive(&version, 1, answer), 6);
    EXPECT_EQ(Bytes(answer, 4), Hex("00 04 03 00"));
}

// A request of kBufferSize bytes is turned down before anything is sent. The answer buffer is
// still zeroed first.
TEST_F(CardCommands, TransceiveRefusesMoreBytesThanTheSendAreaHolds) {
    std::vector<uint8_t> huge(TReaderLink::kBufferSize, 0x11);
    uint8_t answer[32];
    std::memset(answer, 0xEE, sizeof answer);
    EXPECT_NE(lib.Transceive(huge.data(), static_cast<uint32_t>(huge.size()), answer), 0);
    EXPECT_EQ(Bytes(answer), std::vector<uint8_t>(32, 0));
    EXPECT_TRUE(reader.Requests().empty());
}

// The second read fails, yet `out` receives the first read's 16 bytes again, so the copy comes
// from an answer that is kept across calls.
TEST_F(CardCommands, ReadPagesCopiesSixteenBytesWhateverTheStatus) {
    const auto pages = Hex("00112233 44556677 8899AABB CCDDEEFF");
    reader.Expect(0x51, Hex("10"), R::Data(pages));
    reader.Expect(0x51, Hex("2A"), R::Status(kCardSilent));
    uint8_t out[16]{};
    EXPECT_EQ(lib.ReadPages(0x10, out), 0);
    EXPECT_EQ(Bytes(out), pages);
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(lib.ReadPages(0x2A, out), 6);
    EXPECT_EQ(Bytes(out), pages) << "a failed read leaves the previous answer";
}

// On failure only the Selected flag drops; the UID and the other fields stay.
TEST_F(CardCommands, CheckedReadDropsTheSelectionOnlyWhenTheReadFails) {
    SelectUltralightC();
    reader.Expect(0x51, Hex("04"), R::Data(std::vector<uint8_t>(16, 0)));
    EXPECT_EQ(lib.CheckedRead(4), 0);
    EXPECT_EQ(lib.Card.Selected, 1);
    reader.Expect(0x51, Hex("10"), R::Status(kCardSilent));
    EXPECT_EQ(lib.CheckedRead(16), 6);
    EXPECT_EQ(lib.Card.Selected, 0);
    EXPECT_EQ(lib.Card.UidLength, 7) << "only Selected is cleared";
}

// Payload: page number, the 4 data bytes, then 12 zero bytes, 17 bytes in all.
TEST_F(CardCommands, WritePageSendsPageFourBytesAndTwelveZeros) {
    reader.Expect(0x52, Hex("2A 10 00 00 00 000000000000000000000000"), R::Status(kWritten));
    const uint8_t data[4] = {0x10, 0, 0, 0};
    EXPECT_EQ(lib.WritePage(0x2A, data), 0);
}

TEST_F(CardCommands, WritePagesWritesFourConsecutivePagesInOrder) {
    const auto zeros = Hex("000000000000000000000000");
    auto request = [&](const char* head) {
        auto bytes = Hex(head);
        bytes.insert(bytes.end(), zeros.begin(), zeros.end());
        return bytes;
    };
    // WritePages(36, ...) writes pages 0x24 to 0x27, each taking the next 4 bytes of data.
    reader.Expect(0x52, request("24 00 01 02 03"), R::Status(kWritten));
    reader.Expect(0x52, request("25 04 05 06 07"), R::Status(kWritten));
    reader.Expect(0x52, request("26 08 09 0A 0B"), R::Status(kWritten));
    reader.Expect(0x52, request("27 0C 0D 0E 0F"), R::Status(kWritten));
    uint8_t data[16];
    for (uint8_t i = 0; i < 16; ++i) data[i] = i;
    EXPECT_EQ(lib.WritePages(36, data), 0);
}

// A failed page ends the run with its status; the pages after it are not written.
class WritePagesFailure : public CardCommands, public testing::WithParamInterface<int> {};

// For `failing` = 2, pages 44 and 45 succeed, page 46 gets 0x0A, and that status is returned
// unchanged. Page 47 is never sent, so there are 3 requests and the last one names page 46.
TEST_P(WritePagesFailure, StopsAtTheFirstFailedPage) {
    const int failing = GetParam();
    for (int i = 0; i < failing; ++i) reader.Expect(0x52, std::nullopt, R::Status(kWritten));
    reader.Expect(0x52, std::nullopt, R::Status(0x0A));
    uint8_t data[16]{};
    EXPECT_EQ(lib.WritePages(44, data), 0x0A);
    ASSERT_EQ(reader.Requests().size(), static_cast<size_t>(failing + 1));
    EXPECT_EQ(reader.Requests().back().data[0], 44 + failing);
}

INSTANTIATE_TEST_SUITE_P(EachPage, WritePagesFailure, testing::Values(0, 1, 2, 3));

// A silent card is reported as 6 here too, not as the reader's 7.
TEST_F(CardCommands, WritePagesReportsASilentCardOnTheFirstPage) {
    reader.Expect(0x52, std::nullopt, R::Status(kCardSilent));
    uint8_t data[16]{};
    EXPECT_EQ(lib.WritePages(36, data), 6);
}

// The probe is the card byte 0x60 sent through Transceive: 6 when the card is silent, 0 when any
// data comes back.
TEST_F(CardCommands, ProbeVersionTellsSilenceFromAnAnswer) {
    reader.Expect(0x4A, Hex("01 60"), R::Status(kCardSilent));
    EXPECT_EQ(lib.ProbeVersion(), 6);
    reader.Expect(0x4A, Hex("01 60"), R::Data(Hex("00 04 03 01 01 00 0B 03")));
    EXPECT_EQ(lib.ProbeVersion(), 0);
}

}  // namespace
}  // namespace tessel
