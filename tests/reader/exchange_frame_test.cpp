/*
 * Drives TReaderLink::ExchangeFrame against a scripted port and clock, one request at a time.
 * Replies are byte streams built from the seen request: a frame opens with FD and closes with FE,
 * bytes FD to FF go out as FF followed by FF minus the byte, and a 16-bit FCS follows low byte
 * first. The table cases check which replies are taken or dropped, and what that does to the
 * result and the Reply bytes. Further tests cover the status 1 resend, input waiting before a
 * request, write failures, and the time limits set by the wait factor.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "link_fixture.h"

namespace tessel::test {
namespace {

constexpr uint8_t kCommand = 0x51;
// Reply content set before each table case; a call that takes no data reply must leave it
// unchanged.
const std::vector<uint8_t> kPrevious{0xEE, 0x01, 0xEE};

// Values count up from first and wrap past 255, so Bytes(16, 0xF0) gives F0 through FF.
std::vector<uint8_t> Bytes(size_t count, uint8_t first = 0) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

template <typename T>
std::vector<T> Join(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A reply frame built from the request: `sequenceDelta` added to its sequence number.
Responder Frame(uint8_t command, std::vector<uint8_t> data, int sequenceDelta = 0) {
    // A negative sequenceDelta gives a stale reply, one answering an earlier request.
    return [=](const SeenRequest& request) {
        return Timed(
            EncodeFrame(static_cast<uint8_t>(request.Sequence + sequenceDelta), command, data));
    };
}

// `prefix` wire bytes, then a good data reply with the request's sequence.
Responder After(std::vector<uint8_t> prefix, std::vector<uint8_t> data) {
    return [=](const SeenRequest& request) {
        return Timed(Join(prefix, EncodeFrame(request.Sequence, request.Command, data)));
    };
}

// A correct frame with one byte changed so that its FCS fails.
Responder Corrupted(std::vector<uint8_t> data) {
    return [=](const SeenRequest& request) {
        std::vector<uint8_t> wire = EncodeFrame(request.Sequence, request.Command, data);
        wire[3] ^= 0x01;
        return Timed(wire);
    };
}

// Sequence and FCS only: the FCS holds, but with fewer than 4 bytes it is no reply.
Responder SequenceOnlyFrame() {
    return [](const SeenRequest& request) {
        const std::vector<uint8_t> body{request.Sequence};
        // The FCS is the complement of the register over the body, here the sequence byte alone.
        // Each of its two bytes, low first, is escaped like data: 0xFE goes out as FF 01.
        const uint16_t fcs = static_cast<uint16_t>(~Fcs16Register(body));
        std::vector<uint8_t> wire{0xFD, request.Sequence};
        for (uint8_t byte : {static_cast<uint8_t>(fcs & 0xFF), static_cast<uint8_t>(fcs >> 8)}) {
            if (byte >= 0xFD) {
                wire.push_back(0xFF);
                wire.push_back(static_cast<uint8_t>(0xFF - byte));
            } else {
                wire.push_back(byte);
            }
        }
        wire.push_back(0xFE);
        return Timed(wire);
    };
}

// A good reply whose data byte 0xFC is sent as FF 03, as if 03 were an escape: it must not be
// read back as 0xFC (the FCS would then hold), but drop the frame.
Responder EscapedAs03(std::vector<uint8_t> data) {
    return [=](const SeenRequest& request) {
        const std::vector<uint8_t> good = EncodeFrame(request.Sequence, request.Command, data);
        std::vector<uint8_t> wire;
        for (uint8_t byte : good) {
            if (byte == 0xFC) {
                wire.push_back(0xFF);
                wire.push_back(0x03);
            } else {
                wire.push_back(byte);
            }
        }
        return Timed(wire);
    };
}

// result is the expected return value, 255 where no reply is taken.
struct ReplyCase {
    std::string name;
    Responder reply;
    uint8_t result;
    std::optional<std::vector<uint8_t>> newReply;  // nullopt: Reply keeps the previous bytes
};

// gtest prints parameters through PrintTo; printing only the name keeps the callable Responder out
// of failure messages.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

std::vector<ReplyCase> ReplyCases() {
    const std::vector<uint8_t> page = Bytes(16, 0xF0);  // FD, FE and FF need escapes
    // Status replies use command 0x2A with one data byte: the status is returned and the Reply
    // bytes stay. A dropped or skipped frame leaves the call waiting, so a good frame behind it is
    // still taken; with none behind it, the result is 255. Dropped input includes noise before FD,
    // a frame cut short by a new FD, FF followed by 03 or FE, a frame under four bytes, and data
    // beyond 508 bytes.
    return {
        {"DataReply", DataReply(page), 0, page},
        {"EmptyDataReply", DataReply({}), 0, std::vector<uint8_t>{}},
        {"Status0KeepsReply", StatusReply(0), 0, std::nullopt},
        {"Status6", StatusReply(6), 6, std::nullopt},
        {"Status55NotMappedHere", StatusReply(0x55), 0x55, std::nullopt},
        {"StatusF5", StatusReply(0xF5), 0xF5, std::nullopt},
        {"StatusCommandWithTwoBytesIsNoStatus", Frame(0x2A, {0x00, 0x00}), 255, std::nullopt},
        {"OtherCommandCode", Frame(0x52, page), 255, std::nullopt},
        {"BadFcsDropped", Corrupted(page), 255, std::nullopt},
        {"BadFcsThenGoodFrame", Then(Corrupted({1}), DataReply(page)), 0, page},
        {"StaleSequenceSkipped", Frame(kCommand, page, -1), 255, std::nullopt},
        {"StaleThenCurrent", Then(Frame(kCommand, {9}, -1), DataReply(page)), 0, page},
        {"StaleStatusSkipped", Then(Frame(0x2A, {0x06}, -1), DataReply(page)), 0, page},
        {"NoiseBeforeFrameIgnored", After({0x00, 0x51, 0xFE, 0xFF, 0x02, 0x13}, page), 0, page},
        {"EscapeOf03DropsFrame", EscapedAs03({0x01, 0xFC, 0x02}), 255, std::nullopt},
        {"EscapeOf03ThenGoodFrame", After({0xFD, 0x01, 0xFF, 0x03, 0x02, 0xFE}, page), 0, page},
        {"EscapeOfFEDropsFrame", After({0xFD, 0x01, 0xFF, 0xFE, 0x02, 0xFE}, page), 0, page},
        {"StartMidFrameRestarts", After({0xFD, 0x01, 0x51, 0x07}, page), 0, page},
        {"StartAfterEscapeRestarts", After({0xFD, 0x01, 0x51, 0xFF}, page), 0, page},
        {"TooShortDropped", Then(SequenceOnlyFrame(), DataReply(page)), 0, page},
        {"LargestReply", DataReply(Bytes(508)), 0, Bytes(508)},
        {"ReplyBeyond508Dropped", DataReply(Bytes(509)), 255, std::nullopt},
        {"OverflowThenGoodFrame", Then(DataReply(Bytes(600)), DataReply(page)), 0, page},
    };
}

class ReplyHandling : public LinkTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyHandling, GivesResultAndReplyData) {
    OpenReaderPort();
    // The same bytes as kPrevious, so the expected Reply is kPrevious whenever a case gives no new
    // data.
    SetReply({0xEE, 0x01, 0xEE});
    link.SendData[0] = 0x10;
    port.Expect({kCommand, {0x10}}, GetParam().reply);

    EXPECT_EQ(link.ExchangeFrame(kCommand, 1, 50), GetParam().result);

    EXPECT_EQ(Hex(ReplyBytes()), Hex(GetParam().newReply.value_or(kPrevious)));
    EXPECT_EQ(port.Requests().size(), 1u) << "nothing is repeated inside the exchange";
}

INSTANTIATE_TEST_SUITE_P(Table, ReplyHandling, ::testing::ValuesIn(ReplyCases()),
                         [](const auto& info) { return info.param.name; });

// A status 1 reply makes the link send the identical wire bytes again, with the same sequence and
// no further pause. The only 20 ms on the clock is the pause before the first write, and
// FrameSequence ends at 1.
TEST_F(LinkTest, Status1SendsTheSameFrameOnceMoreWithoutAPause) {
    OpenReaderPort();
    port.Expect({0x45, {}}, StatusReply(1));
    port.Expect({0x45, {}}, DataReply({0x44, 0x00, 0x04}));

    EXPECT_EQ(link.ExchangeFrame(0x45, 0, 50), 0);

    ASSERT_EQ(port.Requests().size(), 2u);
    EXPECT_EQ(port.Requests()[1].Wire, port.Requests()[0].Wire);
    EXPECT_EQ(FrameSequence, 1);
    EXPECT_EQ(Hex(ReplyBytes()), "44 00 04");
    EXPECT_EQ(clock.Now(), 20u) << "one 20 ms pause, before the first write only";
}

// Only one resend: a second status 1 fails the call and leaves the Reply bytes as set.
TEST_F(LinkTest, SecondStatus1FailsTheExchange) {
    OpenReaderPort();
    SetReply({0x01});
    port.Expect({0x45, {}}, StatusReply(1));
    port.Expect({0x45, {}}, StatusReply(1));

    EXPECT_EQ(link.ExchangeFrame(0x45, 0, 50), 255);
    EXPECT_EQ(port.Requests().size(), 2u);
    EXPECT_EQ(Hex(ReplyBytes()), "01");
}

// The fed frame carries sequence 7 and command 0x51, so it would match the request. Its being
// ignored shows that input waiting before the write is discarded.
TEST_F(LinkTest, LateReplyWaitingBeforeTheRequestIsDropped) {
    OpenReaderPort();
    FrameSequence = 7;
    port.Feed(Timed(EncodeFrame(7, 0x51, Bytes(16))));
    port.Expect({0x51, {}}, DataReply({0x42}));

    EXPECT_EQ(link.ExchangeFrame(0x51, 0, 50), 0);
    EXPECT_EQ(Hex(ReplyBytes()), "42");
}

// A refused write ends the call with 255 and the Reply bytes keep their content.
TEST_F(LinkTest, FailedWriteFailsTheExchange) {
    OpenReaderPort();
    SetReply({0x05});
    port.FailWrites(true);
    EXPECT_EQ(link.ExchangeFrame(0x22, 0, 50), 255);
    EXPECT_EQ(Hex(ReplyBytes()), "05");
}

// bytesLeftUnread is what the port still holds when the call returns, which shows the byte at
// which the call stopped.
struct TimingCase {
    std::string name;
    uint8_t waitFactor;
    ReplyBytes reply;
    uint8_t result;
    size_t bytesLeftUnread;
};

void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

// A frame whose bytes are `gapMs` apart, the first `firstMs` after the request.
ReplyBytes SlowFrame(uint32_t firstMs, uint32_t gapMs, size_t dataBytes = 4) {
    return Timed(EncodeFrame(1, 0x22, Bytes(dataBytes, 0x30)), firstMs, gapMs);
}

std::vector<TimingCase> TimingCases() {
    // Noise bytes arrive at 10, 20, ... 800 ms. With wait factor 10 the hunt limit is 100 ms,
    // reached at the tenth byte, leaving 70. With factor 50 it is 500 ms, reached at the fiftieth
    // byte, leaving 30.
    const ReplyBytes noise = Timed(std::vector<uint8_t>(80, 0x00), 10, 10);
    // After the FD set below, bytes follow every 50 ms from 50 to 4000 ms with no closing FE. The
    // 400 ms frame limit is reached at the eighth byte, leaving 72; the 2000 ms limit is reached
    // at the fortieth, leaving 40.
    ReplyBytes endless = Timed(std::vector<uint8_t>(80, 0x33), 50, 50);
    endless[0].Value = 0xFD;
    // With eight data bytes, a frame is 14 wire bytes 45 ms apart, and the byte at 405 ms ends the
    // call with 4 left. A four-byte frame is 10 wire bytes: all 10 remain when the first arrives
    // 100 ms late, and 9 remain when the second does.
    return {
        // Bytes that are no frame: the call ends at the first byte 100 (500) ms or more after
        // the request.
        {"HuntLimitWait10", 10, noise, 255, 70},
        {"HuntLimitWait50", 50, noise, 255, 30},
        // A frame that never ends: 400 (2000) ms.
        {"FrameLimitWait10", 10, endless, 255, 72},
        {"FrameLimitWait50", 50, endless, 255, 40},
        // A frame begun before the Hunt limit may run on to the longer one.
        {"FrameStartedAt90Accepted", 10, SlowFrame(90, 30), 0, 0},
        {"NoisePastHuntLimitBeforeFrame", 10, Join(Timed({0x00, 0x00}, 60, 50), SlowFrame(10, 0)),
         255, 10},
        {"FrameStillOpenAt400", 10, SlowFrame(0, 45, 8), 255, 4},
        // Read gaps: a silent 100 ms ends the call whatever the limits.
        {"FirstByteAfter99", 50, SlowFrame(99, 0), 0, 0},
        {"FirstByteAfter100", 50, SlowFrame(100, 0), 255, 10},
        {"GapOf99", 50, SlowFrame(0, 99), 0, 0},
        {"GapOf100", 50, SlowFrame(0, 100), 255, 9},
    };
}

class TimeLimits : public LinkTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(TimeLimits, EndTheCallAtTheRightByte) {
    OpenReaderPort();
    port.Expect({0x22, {}}, [&](const SeenRequest&) { return GetParam().reply; });
    EXPECT_EQ(link.ExchangeFrame(0x22, 0, GetParam().waitFactor), GetParam().result);
    EXPECT_EQ(port.PendingBytes(), GetParam().bytesLeftUnread);
}

INSTANTIATE_TEST_SUITE_P(Table, TimeLimits, ::testing::ValuesIn(TimingCases()),
                         [](const auto& info) { return info.param.name; });

// The clock starts 150 ms before its 32-bit value wraps, and a reply lasting past 150 ms spans the
// wrap. The frame must still be accepted, as in FrameStartedAt90Accepted.
TEST_F(LinkTest, TimeLimitHoldsAcrossTheWrapOfTheMillisecondClock) {
    OpenReaderPort();
    clock.Advance(0xFFFFFFFFu - 150);
    port.Expect({0x22, {}}, [](const SeenRequest&) { return SlowFrame(90, 30); });
    EXPECT_EQ(link.ExchangeFrame(0x22, 0, 10), 0);
}

}  // namespace
}  // namespace tessel::test
