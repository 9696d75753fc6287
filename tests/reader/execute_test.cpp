/*
 * Tests TReaderLink::Execute on a link connected to a reader on COM3. A call tries up to four
 * exchanges, each a new frame, and traces one TX and one RX line in upper-case hex with the reader
 * status mapped to its result. FailCount counts calls failed in a row, and a success clears it.
 * The fifth failed call reports the reader lost, searches from its last port, and after
 * reconnecting sends the command once more. A trace mask turns chosen bytes into stars, and the RX
 * line after a failure repeats the earlier reply bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "link_fixture.h"

namespace tessel::test {
namespace {

using Lines = std::vector<std::string>;

// The probe reply of the fixture's reader, as the RX line after a failure repeats it.
std::string ProbeBytesTraced() {
    std::string text;
    for (uint8_t byte : ProbeData({0x11, 0x22, 0x33, 0x44})) {
        char digits[4];
        // Four chars hold two hex digits, a space and the terminating NUL.
        std::snprintf(digits, sizeof digits, "%02X ", byte);
        text += digits;
    }
    return text;
}

class ExecuteTest : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        // Connecting leaves three requests in the port log and the probe reply in the Reply bytes,
        // which the RX line of a failed call repeats.
        Connect(3);
    }

    // A call whose four exchanges all go unanswered.
    uint8_t FailingCall(uint8_t command = 0x45) {
        for (int i = 0; i < 4; ++i) port.Expect({command, {}}, Silence());
        return link.Execute(command, 0);
    }
};

TEST_F(ExecuteTest, UnansweredCommandIsTriedFourTimesAndTracedOnce) {
    const size_t before = port.Requests().size();
    // Four silent exchanges, each repeat taking the next sequence number, yet only one TX and one
    // RX line are traced and FailCount rises once.
    EXPECT_EQ(FailingCall(), 255);

    ASSERT_EQ(port.Requests().size(), before + 4);
    for (size_t i = before; i < before + 4; ++i)
        EXPECT_EQ(port.Requests()[i].Sequence,
                  static_cast<uint8_t>(port.Requests()[before].Sequence + (i - before)))
            << "every repeat is a new frame";
    // After a failure the RX line repeats the bytes of the previous data reply.
    EXPECT_EQ(view.Trace, (Lines{"TX 45: ", "RX FF: " + ProbeBytesTraced()}));
    EXPECT_EQ(FailCount, 1);
    EXPECT_TRUE(view.Statuses.empty());
}

// FailCount is 3 before the call. The status 1 and its silent resend make one failed exchange, so
// the data reply is the third exchange, and the success clears FailCount.
TEST_F(ExecuteTest, RepeatThatIsAnsweredSucceeds) {
    FailCount = 3;
    port.Expect({0x45, {}}, Silence());
    port.Expect({0x45, {}}, StatusReply(1));  // then the same frame again...
    port.Expect({0x45, {}}, Silence());       // ...which goes unanswered: one failed exchange
    port.Expect({0x45, {}}, DataReply({0x44, 0x00, 0x08}));
    EXPECT_EQ(link.Execute(0x45, 0), 0);
    EXPECT_EQ(view.Trace, (Lines{"TX 45: ", "RX 00: 44 00 08 "}));
    EXPECT_EQ(FailCount, 0);
}

// exchanges is how many requests the call sends; failCountAfter shows whether the call counted as
// failed.
struct StatusCase {
    uint8_t status;
    uint8_t result;
    size_t exchanges;
    int failCountAfter;  // FailCount was 2 before the call
};

class StatusMapping : public ExecuteTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusMapping, MapsTheReaderStatus) {
    const StatusCase& c = GetParam();
    FailCount = 2;
    SetReply({0x0A, 0x0B});
    for (size_t i = 0; i < c.exchanges; ++i) port.Expect({0x43, {}}, StatusReply(c.status));

    EXPECT_EQ(link.Execute(0x43, 0), c.result);

    EXPECT_EQ(FailCount, c.failCountAfter);
    char rx[16];
    // Status replies keep the Reply bytes, so each RX line shows 0A 0B after the mapped result.
    std::snprintf(rx, sizeof rx, "RX %02X: 0A 0B ", c.result);
    EXPECT_EQ(view.Trace, (Lines{"TX 43: ", rx}));
}

// 0x55 maps to 0 and 0x07 to 6. 0xF1 and 0xF5 are tried four times and count as a failed call,
// taking FailCount from 2 to 3, though their code is returned. 0xF0 and the rest end after one
// exchange.
INSTANTIATE_TEST_SUITE_P(Table, StatusMapping,
                         ::testing::Values(StatusCase{0x00, 0, 1, 0}, StatusCase{0x55, 0, 1, 0},
                                           StatusCase{0x07, 6, 1, 0}, StatusCase{0x06, 6, 1, 0},
                                           StatusCase{0x02, 2, 1, 0}, StatusCase{0xF0, 0xF0, 1, 0},
                                           StatusCase{0xF1, 0xF1, 4, 3},
                                           StatusCase{0xF5, 0xF5, 4, 3}));

// Four failed calls raise FailCount to 4 without a status line. The fifth call, after its four
// silent exchanges, closes the port and reopens COM3. It then probes at 115200 baud, sends 0x22
// and repeats 0x45 once. The reader id is the probe bytes in reverse order, lower-case and dotted.
TEST_F(ExecuteTest, FifthFailedCallReconnectsAndSendsOnceMore) {
    for (int call = 1; call <= 4; ++call) {
        ASSERT_EQ(FailingCall(), 255);
        ASSERT_EQ(FailCount, call);
    }
    ASSERT_TRUE(view.Statuses.empty());
    view.Clear();
    port.ClearLog();

    for (int i = 0; i < 4; ++i) port.Expect({0x45, {}}, Silence());
    port.Expect({0x00, {}, 115200}, ProbeReply({0xA1, 0xB2, 0xC3, 0xD4}));
    port.Expect({0x22, {}, 115200}, StatusReply(0x55));
    port.Expect({0x45, {}, 115200}, DataReply({0x44, 0x00}));
    EXPECT_EQ(link.Execute(0x45, 0), 0);

    // The search starts at the port the reader was on.
    EXPECT_EQ(view.Statuses,
              (Lines{"Lost reader", "Search reader at COM3", "Reader d4.c3.b2.a1 at COM3"}));
    // The failed call's TX line gets no RX line when a reconnect follows; only the repeat's
    // exchange is traced in full.
    EXPECT_EQ(view.Trace, (Lines{"TX 45: ", "TX 45: ", "RX 00: 44 00 "}));
    EXPECT_EQ(port.RequestLog(), (Lines{"45 @115200", "45 @115200", "45 @115200", "45 @115200",
                                        "00 @115200", "22 @115200", "45 @115200"}));
    EXPECT_EQ(port.Log()[4], "close");
    EXPECT_EQ(port.Log()[5], "open 3");
    EXPECT_EQ(FailCount, 0);
}

// The command resent after reconnecting gets one exchange, not four. Its silence fails the call,
// FailCount restarts at 1, and the port stays open.
TEST_F(ExecuteTest, ReconnectedCommandGetsOneExchangeOnly) {
    FailCount = 4;
    for (int i = 0; i < 4; ++i) port.Expect({0x45, {}}, Silence());
    port.Expect({0x00, {}, 115200}, ProbeReply());
    port.Expect({0x22, {}, 115200}, StatusReply(0x55));
    port.Expect({0x45, {}, 115200}, Silence());

    EXPECT_EQ(link.Execute(0x45, 0), 255);
    EXPECT_EQ(view.Trace, (Lines{"TX 45: ", "TX 45: ", "RX FF: " + ProbeBytesTraced()}));
    EXPECT_EQ(FailCount, 1);
    EXPECT_TRUE(link.PortOpen());
}

// Each port is probed at five baud rates, from 115200 down to 9600. When nothing answers, the port
// ends closed, ComNumber becomes 256, FailCount 0, and no RX line is traced.
TEST_F(ExecuteTest, ReaderGoneForGoodEndsWithNoReaderAndNoRxLine) {
    FailCount = 4;
    for (int i = 0; i < 4; ++i) port.Expect({0x45, {}}, Silence());
    // COM3 is probed first; the first absent port (COM4) sends the search back to COM1 once,
    // so COM3 is probed a second time on the way to COM255.
    for (int round = 0; round < 2; ++round)
        for (uint32_t baud : {115200, 57600, 38400, 19200, 9600})
            port.Expect({0x00, {}, baud}, Silence());

    EXPECT_EQ(link.Execute(0x45, 0), 255);
    EXPECT_EQ(view.Trace, (Lines{"TX 45: "}));
    EXPECT_EQ(view.Statuses.front(), "Lost reader");
    EXPECT_EQ(view.Statuses[1], "Search reader at COM3");
    EXPECT_EQ(view.Statuses.back(), "No reader");
    EXPECT_FALSE(link.PortOpen());
    EXPECT_EQ(link.ComNumber, 256u);
    EXPECT_EQ(FailCount, 0);
}

TEST_F(ExecuteTest, TraceShowsCommandDataAndReplyInUpperCaseHex) {
    link.SendData[0] = 0x1A;
    link.SendData[1] = 0x00;
    port.Expect({0x4A, {0x1A, 0x00}}, DataReply({0xAF, 0x0c, 0xFD, 0x00}));
    EXPECT_EQ(link.Execute(0x4A, 2), 0);
    EXPECT_EQ(view.Trace, (Lines{"TX 4A: 1A 00 ", "RX 00: AF 0C FD 00 "}));
}

// The TX line carries kBufferSize bytes, 7 characters for "TX 52: " plus 3 per byte. Nothing
// reaches the port beyond the three requests left by connecting.
TEST_F(ExecuteTest, PendingDataLongerThanAFrameIsRefusedNotOverrun) {
    const uint8_t result = link.Execute(0x52, 100000);
    EXPECT_EQ(result, 255);
    EXPECT_EQ(port.Requests().size(), 3u) << "only the connection's requests";
    ASSERT_EQ(view.Trace.size(), 2u);
    EXPECT_EQ(view.Trace[0].size(), 7u + 3u * TReaderLink::kBufferSize);
}

// Marks the bytes that a key-carrying command would carry: data bytes 1-4 of command 0x52
// for page 0x2C, and reply bytes 4-15 of command 0x51 from page 0x2C.
class KeyPagesMask final : public TraceMask {
  public:
    // data[0] is read only when length > 0, so an empty request has no secret bytes.
    bool RequestByteSecret(uint8_t command, const uint8_t* data, uint32_t length,
                           uint32_t index) const override {
        return command == 0x52 && length > 0 && data[0] == 0x2C && index >= 1 && index <= 4;
    }
    bool ReplyByteSecret(uint8_t command, uint8_t firstDataByte, uint32_t index) const override {
        return command == 0x51 && firstDataByte == 0x2C && index >= 4;
    }
};

// The write of page 0x2C is acknowledged with status 0x55, so its RX line repeats the probe bytes,
// unmasked.
TEST_F(ExecuteTest, MaskedBytesAreTracedAsStarsAlsoWhenRepeatedAfterAFailure) {
    KeyPagesMask mask;
    link.SetTraceMask(&mask);

    const std::vector<uint8_t> write{0x2C, 0x49, 0x45, 0x4D, 0x4B, 0x00, 0x00};
    std::copy(write.begin(), write.end(), link.SendData);
    port.Expect({0x52, write}, StatusReply(0x55));
    EXPECT_EQ(link.Execute(0x52, 7), 0);

    link.SendData[0] = 0x2C;
    port.Expect({0x51, {0x2C}}, DataReply({0x00, 0x00, 0x00, 0x10, 0x49, 0x45, 0x4D, 0x4B, 0x41,
                                           0x45, 0x52, 0x42, 0x21, 0x4E, 0x41, 0x43}));
    EXPECT_EQ(link.Execute(0x51, 1), 0);

    // A read of a page that is no secret fails: its RX line repeats the earlier reply, which
    // stays masked as what it was.
    link.SendData[0] = 0x04;
    for (int i = 0; i < 4; ++i) port.Expect({0x51, {0x04}}, Silence());
    EXPECT_EQ(link.Execute(0x51, 1), 255);

    // Bytes 4-15 of the page 0x2C reply are starred.
    const std::string masked = "00 00 00 10 ** ** ** ** ** ** ** ** ** ** ** ** ";
    EXPECT_EQ(view.Trace,
              (Lines{"TX 52: 2C ** ** ** ** 00 00 ", "RX 00: " + ProbeBytesTraced(), "TX 51: 2C ",
                     "RX 00: " + masked, "TX 51: 04 ", "RX FF: " + masked}));
}

// ComNumber 256 marks that no reader is known. The search runs from COM256 and then COM1 to
// COM255, one status line each, and ends with "No reader". No request is written, no trace line is
// added, and FailCount is left unchanged.
TEST_F(LinkTest, NoReaderAnywhereGives255WithoutTrace) {
    link.ComNumber = 256;
    FailCount = 2;
    EXPECT_EQ(link.Execute(0x00, 0), 255);

    EXPECT_TRUE(view.Trace.empty());
    ASSERT_EQ(view.Statuses.size(), 257u);
    EXPECT_EQ(view.Statuses[0], "Search reader at COM256");
    for (uint32_t n = 1; n <= 255; ++n)
        EXPECT_EQ(view.Statuses[n], "Search reader at COM" + std::to_string(n));
    EXPECT_EQ(view.Statuses.back(), "No reader");
    EXPECT_EQ(link.ComNumber, 256u);
    EXPECT_EQ(FailCount, 2);
    EXPECT_TRUE(port.Requests().empty());
}

}  // namespace
}  // namespace tessel::test
