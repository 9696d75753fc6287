/*
 * Tests the reader search that TReaderLink::Execute runs when no port is open, over the LinkTest
 * fixture's scripted port and virtual clock. The search goes up from the link's ComNumber and
 * probes each present port with 0x00 at 115200, 57600, 38400, 19200 and 9600 baud. A valid answer
 * is followed by the status command 0x22; at 19200 comes the switch 01 02 07 and a new probe at
 * 115200. Only then is the pending command sent, and only that command is traced. The last group
 * uses a SimulatedPort that refuses some ports and checks the refusal lines the link keeps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link_fixture.h"
#include "reader/port_refusal.h"
#include "simulator/simulated_port.h"

namespace tessel::test {
namespace {

using Lines = std::vector<std::string>;
// The rates probed between 115200 and 9600, in probing order.
constexpr uint32_t kLowerRates[] = {57600, 38400, 19200};

class SearchTest : public LinkTest {
  protected:
    // The probes of a reader that hears only 19200 baud, up to and including its answer.
    void ExpectAnswerAt19200Only() {
        // Silence at 115200, 57600 and 38400, then a probe answer at 19200 followed by the status
        // command 0x22 at the same rate.
        port.Expect({0x00, {}, 115200}, Silence());
        for (uint32_t baud : kLowerRates)
            port.Expect({0x00, {}, baud}, baud == 19200 ? ProbeReply() : Silence());
        port.Expect({0x22, {}, 19200}, StatusReply(0x55));
    }
};

TEST_F(SearchTest, AbsentPortsSendTheSearchBackToCom1Once) {
    // Only COM3 has a reader. The first absent port, COM1, restarts the search at COM1, which is
    // why COM1 appears twice. After that the absent COM2 is passed over on the way to COM3.
    port.AddReaderPort(3);
    port.Expect({0x00, {}, 115200}, ProbeReply({0x11, 0x22, 0x33, 0x44}));
    port.Expect({0x22, {}, 115200}, StatusReply(0x55));
    port.Expect({0x45, {}, 115200}, DataReply({0x44, 0x00, 0x08}));

    EXPECT_EQ(link.Execute(0x45, 0), 0);

    EXPECT_EQ(view.Statuses,
              (Lines{"Search reader at COM1", "Search reader at COM1", "Search reader at COM2",
                     "Search reader at COM3", "Reader 44.33.22.11 at COM3"}));
    // Absent ports get no requests, and a reader at 115200 needs only the probe, the status
    // command and the pending 0x45.
    EXPECT_EQ(port.RequestLog(), (Lines{"00 @115200", "22 @115200", "45 @115200"}));
    EXPECT_EQ(link.ComNumber, 3u);
    // ReaderId holds the probe's identity bytes reversed: 11 22 33 44 becomes 44 33 22 11.
    const uint8_t expectedId[] = {0x44, 0x33, 0x22, 0x11};
    EXPECT_TRUE(std::equal(std::begin(expectedId), std::end(expectedId), link.ReaderId));
    // Only the pending command is traced, not the search's own requests.
    EXPECT_EQ(view.Trace, (Lines{"TX 45: ", "RX 00: 44 00 08 "}));
}

TEST_F(SearchTest, ResultOfTheSearchCallIsThePendingCommandsAndReplyMayBeTheProbes) {
    port.AddReaderPort(1);
    port.Expect({0x00, {}}, ProbeReply());
    port.Expect({0x22, {}}, StatusReply(0x55));
    port.Expect({0x43, {}}, StatusReply(0x55));
    // Execute returns the result of 0x43, yet the bytes left in Reply are the probe's.
    EXPECT_EQ(link.Execute(0x43, 0), 0);
    EXPECT_EQ(Hex(ReplyBytes()), Hex(ProbeData()));
}

TEST_F(SearchTest, ReaderAt19200IsSwitchedTo115200) {
    port.AddReaderPort(1);
    ExpectAnswerAt19200Only();
    // At 19200 the link sends the switch, then probes again at 115200 before it sends the pending
    // command.
    port.Expect({0x01, {0x02, 0x07}, 19200}, StatusReply(0x55));
    port.Expect({0x00, {}, 115200}, ProbeReply());
    port.Expect({0x22, {}, 115200}, StatusReply(0x55));
    port.Expect({0x00, {}, 115200}, ProbeReply());

    EXPECT_EQ(link.Execute(0x00, 0), 0);

    EXPECT_EQ(port.RequestLog(),
              (Lines{"00 @115200", "00 @57600", "00 @38400", "00 @19200", "22 @19200",
                     "01 02 07 @19200", "00 @115200", "22 @115200", "00 @115200"}));
    EXPECT_EQ(view.Statuses, (Lines{"Search reader at COM1", "Reader 44.33.22.11 at COM1"}));
}

TEST_F(SearchTest, PendingCommandKeepsItsDataAcrossTheRateSwitch) {
    port.AddReaderPort(1);
    ExpectAnswerAt19200Only();
    port.Expect({0x01, {0x02, 0x07}, 19200}, StatusReply(0x55));
    port.Expect({0x00, {}, 115200}, ProbeReply());
    port.Expect({0x22, {}, 115200}, StatusReply(0x55));
    port.Expect({0x52, {0xAB, 0xCD, 0xEF}, 115200}, StatusReply(0x55));

    // SendData must still hold these bytes after the search's own requests, the switch with its
    // two data bytes among them.
    link.SendData[0] = 0xAB;
    link.SendData[1] = 0xCD;
    link.SendData[2] = 0xEF;
    EXPECT_EQ(link.Execute(0x52, 3), 0);
    EXPECT_EQ(view.Trace, (Lines{"TX 52: AB CD EF ", "RX 00: " + Hex(ProbeData()) + " "}));
}

TEST_F(SearchTest, ReaderThatNeverReaches115200IsGivenUpAfterTwoSwitches) {
    // COM1 answers only at 19200 and accepts the switch twice without ever answering at 115200.
    // The link then closes it and finds the reader on COM2.
    port.AddReaderPort(1).AddReaderPort(2);
    for (int round = 0; round < 2; ++round) {
        ExpectAnswerAt19200Only();
        port.Expect({0x01, {0x02, 0x07}, 19200}, StatusReply(0x55));
    }
    ExpectAnswerAt19200Only();
    port.Expect({0x00, {}, 115200}, ProbeReply({0x01, 0x02, 0x03, 0x04}));
    port.Expect({0x22, {}, 115200}, StatusReply(0x55));
    port.Expect({0x00, {}, 115200}, ProbeReply({0x01, 0x02, 0x03, 0x04}));

    EXPECT_EQ(link.Execute(0x00, 0), 0);

    EXPECT_EQ(view.Statuses, (Lines{"Search reader at COM1", "Search reader at COM2",
                                    "Reader 04.03.02.01 at COM2"}));
    const Lines& log = port.Log();
    // Exactly two switches were sent before COM1 was given up.
    EXPECT_EQ(std::count(log.begin(), log.end(), "> 01 02 07"), 2);
    EXPECT_NE(std::find(log.begin(), log.end(), "close"), log.end()) << "COM1 was given up";
    EXPECT_EQ(link.ComNumber, 2u);
}

struct ProbeCase {
    std::string name;
    std::vector<uint8_t> reply;
};

// Lets gtest print a case by its name.
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

// Each case differs from a valid 40-byte probe answer, either in its length or in one of bytes 21
// to 23.
std::vector<ProbeCase> BadProbes() {
    auto with = [](size_t index, uint8_t value) {
        std::vector<uint8_t> reply = ProbeData();
        reply[index] = value;
        return reply;
    };
    std::vector<uint8_t> shorter = ProbeData();
    shorter.pop_back();
    std::vector<uint8_t> longer = ProbeData();
    longer.push_back(0x00);
    return {{"Length39", shorter},
            {"Length41", longer},
            {"Byte21", with(21, 0x1D)},
            {"Byte22", with(22, 0x02)},
            {"Byte23", with(23, 0x01)}};
}

class ProbeThatDoesNotCount : public SearchTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeThatDoesNotCount, LeavesThePortAndFindsNoReader) {
    port.AddReaderPort(1);
    link.ComNumber = 2;  // COM2 absent: back to COM1 at once, and COM1 is probed only once
    // Every rate, 9600 included, gets the same bad answer, so no rate counts.
    for (uint32_t baud : {115200, 57600, 38400, 19200, 9600})
        port.Expect({0x00, {}, baud}, DataReply(GetParam().reply));

    EXPECT_EQ(link.Execute(0x00, 0), 255);

    EXPECT_EQ(view.Statuses.back(), "No reader");
    EXPECT_FALSE(link.PortOpen());
    EXPECT_TRUE(view.Trace.empty());
    const uint8_t none[4] = {};
    EXPECT_TRUE(std::equal(std::begin(none), std::end(none), link.ReaderId));
}

// Names each instance after its case, such as Length39.
INSTANTIATE_TEST_SUITE_P(Table, ProbeThatDoesNotCount, ::testing::ValuesIn(BadProbes()),
                         [](const auto& info) { return info.param.name; });

TEST_F(SearchTest, SearchStartingMidwayWrapsOnceAndFindsTheReaderBelow) {
    // COM5 is there but silent, and COM6 is absent and sends the search back to COM1. COM1 is
    // absent too, but the one wrap is used up, so the search goes on to the reader on COM2.
    port.AddSilentPort(5).AddReaderPort(2);
    link.ComNumber = 5;
    port.Expect({0x00, {}, 115200}, ProbeReply());
    port.Expect({0x22, {}, 115200}, StatusReply(0x55));
    port.Expect({0x00, {}, 115200}, ProbeReply());

    EXPECT_EQ(link.Execute(0x00, 0), 0);
    EXPECT_EQ(view.Statuses,
              (Lines{"Search reader at COM5", "Search reader at COM6", "Search reader at COM1",
                     "Search reader at COM2", "Reader 44.33.22.11 at COM2"}));
    // Log entries 0 to 4 are COM5's five probes, the last at 9600.
    EXPECT_EQ(port.RequestLog()[4], "00 @9600") << "COM5 got all five probes";
}

TEST_F(SearchTest, AllPortsOpenButSilentTakeFiveProbesEach) {
    // Every port from 1 to 255 opens but never answers.
    for (uint32_t n = 1; n <= 255; ++n) port.AddSilentPort(n);

    EXPECT_EQ(link.Execute(0x00, 0), 255);

    // One status line per port plus the final No reader makes 255 + 1 = 256, and ComNumber ends
    // one past the last port.
    EXPECT_EQ(view.Statuses.size(), 256u);
    EXPECT_EQ(view.Statuses.back(), "No reader");
    EXPECT_EQ(link.ComNumber, 256u);
    // 255 ports × 5 probes = 1275 requests; at 120 ms each the virtual clock ends at 153000 ms.
    EXPECT_EQ(port.Requests().size(), 255u * 5u);
    EXPECT_EQ(port.Requests().back().Port, 255u);
    EXPECT_EQ(port.Requests().back().Baud, 9600u);
    EXPECT_FALSE(link.PortOpen());
    // Each probe: the 20 ms pause and one 100 ms read that times out.
    EXPECT_EQ(clock.Now(), 255u * 5u * 120u);
}

TEST_F(SearchTest, DestructorSaysGoodbyeAndClosesThePort) {
    port.AddReaderPort(1);
    port.Expect({0x00, {}}, ProbeReply());
    port.Expect({0x22, {}}, StatusReply(0x55));
    port.Expect({0x00, {}}, ProbeReply());
    port.Expect({0x03, {}}, StatusReply(0x55));
    {
        TReaderLink local(port, clock);
        local.Form = &view;
        ASSERT_EQ(local.Execute(0x00, 0), 0);
        // Drops the search's log entries so that only the destructor's goodbye and close remain.
        port.ClearLog();
    }
    EXPECT_EQ(port.Log(), (Lines{"> 03", "close"}));
}

TEST_F(SearchTest, DestructorWithNoPortSendsNothing) {
    { TReaderLink local(port, clock); }
    // A link that never opened a port sends no goodbye and logs no close.
    EXPECT_TRUE(port.Log().empty());
}

}  // namespace
}  // namespace tessel::test

namespace tessel::test {
namespace {

using Refusal = SerialPort::OpenRefusal;

// Ports that are there but would not open: the link texts stay as they always were, and the
// search keeps one line per such port for the front ends to show on request.
TEST(SearchRefusals, PortsThatWouldNotOpenAreToldOnceEachWithTheReason) {
    // This test runs outside the fixture, so the global counters are reset here.
    FrameSequence = 0;
    FailCount = 0;
    VirtualClock clock;
    sim::SimulatedPort port(clock);
    // COM2, COM5 and COM7 are there but refuse to open, each for its own reason.
    port.RefuseOpen(2, {Refusal::Busy, {}});
    port.RefuseOpen(5, {Refusal::Denied, "dialout"});
    port.RefuseOpen(7, {Refusal::Gone, {}});
    TReaderLink link(port, clock);
    RecordingView view;
    link.Form = &view;
    link.ComNumber = 5;  // the search starts there, wraps to COM1 and meets port 5 again

    // The search fails, and the result is only required to be above 240.
    EXPECT_GT(link.Execute(0x00, 0), 240);
    EXPECT_EQ(view.Statuses.back(), "No reader");
    // Refusals do not show among the statuses, which hold only search lines and No reader.
    for (const std::string& status : view.Statuses)
        EXPECT_TRUE(status == "No reader" || status.starts_with("Search reader at COM")) << status;
    // The lines come in the order the ports were first met: COM5, then COM2 after the wrap, then
    // COM7. COM5 is met twice but listed once.
    EXPECT_EQ(link.PortRefusals(), (Lines{"COM5: permission denied (join group dialout)",
                                          "COM2: busy, held by another program",
                                          "COM7: gone, the device is no longer there"}));

    // Each search starts afresh: a port freed since is no longer named.
    port.RefuseOpen(2, {Refusal::None, {}});
    // With COM2 and COM5 no longer refusing, the next search's list drops them.
    port.RefuseOpen(5, {Refusal::None, {}});
    EXPECT_GT(link.Execute(0x00, 0), 240);
    EXPECT_EQ(link.PortRefusals(), (Lines{"COM7: gone, the device is no longer there"}));
}

TEST(SearchRefusals, EachReasonHasItsLine) {
    const std::pair<SerialPort::OpenFailure, std::string> cases[] = {
        {{Refusal::None, {}}, ""},
        {{Refusal::Denied, "dialout"}, "/dev/ttyUSB0: permission denied (join group dialout)"},
        {{Refusal::Denied, {}}, "/dev/ttyUSB0: permission denied"},
        {{Refusal::Busy, {}}, "/dev/ttyUSB0: busy, held by another program"},
        {{Refusal::Gone, {}}, "/dev/ttyUSB0: gone, the device is no longer there"},
        {{Refusal::NotSerial, {}}, "/dev/ttyUSB0: not a serial port"},
        {{Refusal::Other, {}}, "/dev/ttyUSB0: cannot be opened"},
    };
    // None gives an empty line, and Denied adds the group hint only when a group is known.
    for (const auto& [failure, line] : cases)
        EXPECT_EQ(DescribePortRefusal("/dev/ttyUSB0", failure), line);
}

}  // namespace
}  // namespace tessel::test
