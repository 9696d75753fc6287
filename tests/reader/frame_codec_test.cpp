/*
 * Checks the reader link's frame codec from outside: the FCS register on the nine ASCII digits, a
 * table of worked frames that must be built byte for byte and decode back, how the global
 * FrameSequence advances and is escaped, and the size limit of a request. Each test drives
 * TReaderLink::ExchangeFrame over the LinkTest fixture's scripted port, which records each
 * request's wire bytes and answers with a scripted reply or with silence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "link_fixture.h"
#include "tests/support/worked_frames.h"

namespace tessel::test {
namespace {

// Runs the link's own register from CrcInit through CrcUpdate over every byte and returns it raw,
// without a final complement, so callers can compare either the complemented check value or the
// residue.
uint32_t RegisterOver(const std::vector<uint8_t>& bytes) {
    uint32_t crc = TReaderLink::CrcInit();
    for (uint8_t byte : bytes) crc = TReaderLink::CrcUpdate(byte, crc);
    return crc;
}

TEST(FrameCheckSequence, CheckValueOfTheNineDigitsIs906E) {
    const std::vector<uint8_t> digits{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    const uint32_t crc = RegisterOver(digits);
    // The FCS is the complement of the register's low 16 bits, so only that half is compared with
    // the check value.
    EXPECT_EQ(~crc & 0xFFFF, 0x906Eu);
    EXPECT_EQ(crc >> 16, 0u) << "the upper half of the register stays zero";
    // Fcs16Register is a separate implementation in the test support, and the raw registers of
    // both must agree.
    EXPECT_EQ(crc, Fcs16Register(digits)) << "disagrees with the independent computation";
}

class WorkedFrames : public LinkTest, public ::testing::WithParamInterface<WorkedFrame> {};

// The link builds each frame byte for byte; the same bytes, sent back as the reply, decode
// to the same content (a reply repeats the request's sequence and command).
TEST_P(WorkedFrames, AreBuiltByteForByteAndDecodeBack) {
    const WorkedFrame& frame = GetParam();
    OpenReaderPort();
    // The link advances the sequence before it builds a frame, so presetting one less puts
    // frame.Sequence on the wire; for example, Sequence 0x01 needs a preset of 0x00.
    FrameSequence = static_cast<uint8_t>(frame.Sequence - 1);
    std::copy(frame.Data.begin(), frame.Data.end(), link.SendData);
    // The scripted reply is the frame's own wire bytes, which the link accepts because a reply
    // repeats the request's sequence and command.
    port.Expect({frame.Command, frame.Data}, RawReply(frame.Wire));

    EXPECT_EQ(link.ExchangeFrame(frame.Command, static_cast<uint32_t>(frame.Data.size()), 10), 0);

    ASSERT_EQ(port.Requests().size(), 1u);
    EXPECT_EQ(Hex(port.Requests()[0].Wire), Hex(frame.Wire));
    EXPECT_EQ(Hex(ReplyBytes()), Hex(frame.Data));
    const std::optional<DecodedFrame> decoded = DecodeFrame(frame.Wire);
    ASSERT_TRUE(decoded);
    // Folding the register over the unescaped frame, its two FCS bytes included, leaves the fixed
    // residue that marks an intact frame.
    EXPECT_EQ(RegisterOver(decoded->Unescaped), TReaderLink::CrcResidue());
}

INSTANTIATE_TEST_SUITE_P(Table, WorkedFrames, ::testing::ValuesIn(kWorkedFrames));

struct SequenceCase {
    uint8_t before;
    std::vector<uint8_t> sequenceOnWire;
};

class SequenceNumbers : public LinkTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(SequenceNumbers, AdvanceBeforeEachFrameWrapAndEscape) {
    OpenReaderPort();
    FrameSequence = GetParam().before;
    port.Expect({0x00, {}}, Silence());
    // With silence the exchange fails with 255, but the request has already been written and
    // recorded.
    EXPECT_EQ(link.ExchangeFrame(0x00, 0, 10), 255);
    ASSERT_EQ(port.Requests().size(), 1u);
    const std::vector<uint8_t>& wire = port.Requests()[0].Wire;
    // Skips the single byte before the sequence and takes as many bytes as the expected sequence
    // has: two when the sequence is escaped.
    const std::vector<uint8_t> afterStart(wire.begin() + 1,
                                          wire.begin() + 1 + GetParam().sequenceOnWire.size());
    EXPECT_EQ(Hex(afterStart), Hex(GetParam().sequenceOnWire));
    EXPECT_EQ(FrameSequence, static_cast<uint8_t>(GetParam().before + 1));
}

// Worked escapes: 0xFB advances to 0xFC and goes out plain; 0xFC gives 0xFD, sent as FF 02; 0xFD
// gives FF 01; 0xFE gives FF 00; 0xFF wraps to 0x00, which is sent plain.
INSTANTIATE_TEST_SUITE_P(Table, SequenceNumbers,
                         ::testing::Values(SequenceCase{0x00, {0x01}}, SequenceCase{0xFB, {0xFC}},
                                           SequenceCase{0xFC, {0xFF, 0x02}},
                                           SequenceCase{0xFD, {0xFF, 0x01}},
                                           SequenceCase{0xFE, {0xFF, 0x00}},
                                           SequenceCase{0xFF, {0x00}}));

TEST_F(LinkTest, LargestRequestFillsTheTransmitBufferExactly) {
    OpenReaderPort();
    // Sequence, command, every data byte and both FCS bytes escaped: the worst case of 10 + 2n
    // bytes. The last ten data bytes were chosen so that the FCS (0xFDFF) needs escapes too.
    const uint8_t tail[] = {0xFD, 0xFD, 0xFF, 0xFE, 0xFD, 0xFF, 0xFF, 0xFD, 0xFF, 0xFE};
    std::vector<uint8_t> data(TReaderLink::kMaxRequestData, 0xFF);
    std::copy(std::begin(tail), std::end(tail), data.end() - 10);
    std::copy(data.begin(), data.end(), link.SendData);
    // 0xFC advances to 0xFD, so the sequence byte is escaped as well.
    FrameSequence = 0xFC;
    port.Expect({0xFF, data}, Silence());
    EXPECT_EQ(link.ExchangeFrame(0xFF, TReaderLink::kMaxRequestData, 10), 255);
    ASSERT_EQ(port.Requests().size(), 1u);
    EXPECT_EQ(port.Requests()[0].Wire.size(), TReaderLink::kBufferSize);
}

TEST_F(LinkTest, RequestTooLongForTheTransmitBufferIsNotSent) {
    OpenReaderPort();
    EXPECT_EQ(link.ExchangeFrame(0x52, TReaderLink::kMaxRequestData + 1, 10), 255);
    // The largest 32-bit length is refused too, and neither call writes anything to the port.
    EXPECT_EQ(link.ExchangeFrame(0x52, 0xFFFFFFFFu, 50), 255);
    EXPECT_TRUE(port.Requests().empty());
}

}  // namespace
}  // namespace tessel::test
