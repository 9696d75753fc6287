/*
 * Runs TReaderLink end to end in real time. PosixSerialPort sits on the slave of a
 * pseudo-terminal, and PtyReaderServer serves a SimulatedReader on the master from its own thread.
 * The fixture resets the global FrameSequence and FailCount, starts the server and makes its
 * device path the port's only listed entry. That device is therefore COM1, and higher numbers go
 * by COM number. Tests check the operator's status lines, the commands the simulated reader
 * received and their order, recovery from injected faults, and that the goodbye command 0x03 is
 * sent once.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "reader/clock.h"
#include "reader/posix_serial_port.h"
#include "reader/reader_link.h"
#include "simulator/pty_reader_server.h"
#include "simulator/simulated_reader.h"
#include "tests/support/pty_pair.h"
#include "tests/support/recording_view.h"

namespace tessel::test {
namespace {

using Lines = std::vector<std::string>;

// Keeps only the command byte of each request the reader received, so that the order of commands
// can be compared as one vector.
std::vector<uint8_t> Commands(const std::vector<sim::SimulatedReader::Request>& requests) {
    std::vector<uint8_t> commands;
    for (const auto& request : requests) commands.push_back(request.Command);
    return commands;
}

// Formats bytes the way the view's trace does, two upper-case hex digits and a space each: {0x0A,
// 0xFF} gives "0A FF ". The digits array holds those three characters and the terminator.
std::string TraceBytes(const uint8_t* bytes, uint32_t count) {
    std::string text;
    for (uint32_t i = 0; i < count; ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X ", bytes[i]);
        text += digits;
    }
    return text;
}

// The whole link in real time: the termios backend on the slave of a pseudo-terminal, the
// simulated reader serving the master from its own thread. Only outcomes are checked, never
// durations.
class LinkOverPty : public ::testing::Test {
  protected:
    void SetUp() override {
        FrameSequence = 0;
        FailCount = 0;
        // Start fails where no pseudo-terminal can be had, which stops the test in SetUp.
        ASSERT_TRUE(server.Start()) << "no pseudo-terminal";
        port.UsePortList({server.Path()});
        link.Form = &view;
    }

    // The reader starts at 19200 baud, so the search must find it below 115200 and switch it. Its
    // identity bytes 11 22 33 44 are shown reversed as 44.33.22.11.
    sim::SimulatedReader reader{19200, {0x11, 0x22, 0x33, 0x44}};
    sim::PtyReaderServer server{reader};
    PosixSerialPort port;
    SteadyClock clock;
    RecordingView view;
    TReaderLink link{port, clock};
};

TEST_F(LinkOverPty, FindsReaderAt19200SwitchesItAndExecutesCommands) {
    // No port is open yet, so this Execute runs the search and the rate switch before command 0x00
    // itself.
    ASSERT_EQ(link.Execute(0x00, 0), 0);

    const std::string& device = server.Path();
    EXPECT_EQ(view.Statuses,
              (Lines{"Search reader at " + device, "Reader 44.33.22.11 at " + device}));
    EXPECT_EQ(reader.BaudRate(), 115200u);
    // What the reader heard: probe, 0x22 and the switch at 19200; probe and 0x22 at 115200;
    // then the command itself. The probes at 115200, 57600 and 38400 reached it as noise.
    EXPECT_EQ(Commands(reader.Requests()),
              (std::vector<uint8_t>{0x00, 0x22, 0x01, 0x00, 0x22, 0x00}));
    EXPECT_EQ(reader.Requests()[2].Data, (std::vector<uint8_t>{0x02, 0x07}));
    // Reply holds the 40 bytes of the reader's answer to 0x00.
    ASSERT_EQ(link.ReplyLength, 40u);
    EXPECT_EQ(view.Trace, (Lines{"TX 00: ", "RX 00: " + TraceBytes(link.Reply, 40)}));

    // Held by this program: nobody else gets the reader's port.
    PosixSerialPort other({device});
    // A second PosixSerialPort cannot open the device while the link holds it.
    EXPECT_FALSE(other.Open(1));

    view.Clear();
    EXPECT_EQ(link.Execute(0x22, 0), 0);
    EXPECT_EQ(view.Trace, (Lines{"TX 22: ", "RX 00: " + TraceBytes(link.Reply, 40)}));
}

TEST_F(LinkOverPty, RepeatsAndSendsAgainOnARealLine) {
    ASSERT_EQ(link.Execute(0x00, 0), 0);
    // Drops the search's requests so that only the exchanges below are counted.
    reader.ClearRequests();

    sim::ReaderFaults faults;
    // The reader asks for one request again, and the link must send the same frame again, sequence
    // number included.
    faults.ResendRequests = 1;
    reader.SetFaults(faults);
    EXPECT_EQ(link.Execute(0x22, 0), 0);
    ASSERT_EQ(reader.Requests().size(), 2u);
    EXPECT_EQ(reader.Requests()[0].Sequence, reader.Requests()[1].Sequence)
        << "sent again as it was";

    // Resets every fault so that the resend request does not carry over.
    faults = {};
    faults.DropReplies = 2;
    reader.SetFaults(faults);
    reader.ClearRequests();
    EXPECT_EQ(link.Execute(0x22, 0), 0);
    // The two dropped replies are retried within one Execute, and because the third exchange is
    // answered, FailCount stays zero.
    EXPECT_EQ(reader.Requests().size(), 3u) << "two unanswered exchanges, then the answered one";
    EXPECT_EQ(FailCount, 0);
}

TEST_F(LinkOverPty, DestructorSaysGoodbyeToTheReader) {
    {
        // A local link on the fixture's port, so that the destructor's traffic reaches the same
        // simulated reader.
        TReaderLink local(port, clock);
        ASSERT_EQ(local.Execute(0x00, 0), 0);
        reader.ClearRequests();
    }
    EXPECT_EQ(Commands(reader.Requests()), (std::vector<uint8_t>{0x03}));
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(LinkOverPty, GoodbyeBeforeTheEndIsSaidOnce) {
    {
        TReaderLink local(port, clock);
        ASSERT_EQ(local.Execute(0x00, 0), 0);
        reader.ClearRequests();
        // Saying goodbye closes the port at once, so the destructor at the end of the block has
        // nothing more to send.
        local.SayGoodbye();
        EXPECT_FALSE(port.IsOpen());
    }
    EXPECT_EQ(Commands(reader.Requests()), (std::vector<uint8_t>{0x03}));
}

TEST(LinkOverSilentPty, DeviceWithoutReaderEndsInNoReader) {
    // This test has no fixture, so the global sequence counter is reset here.
    FrameSequence = 0;
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    PosixSerialPort port({pty.SlavePath()});
    SteadyClock clock;
    RecordingView view;
    TReaderLink link(port, clock);
    link.Form = &view;

    EXPECT_EQ(link.Execute(0x00, 0), 255);
    EXPECT_EQ(view.Statuses.front(), "Search reader at " + pty.SlavePath());
    // The second status names COM2, a number past the port list, so the search goes on by COM
    // number after the listed device.
    EXPECT_EQ(view.Statuses[1], "Search reader at COM2");
    EXPECT_EQ(view.Statuses.back(), "No reader");
    // No command was ever sent, and the search's own traffic is not traced.
    EXPECT_TRUE(view.Trace.empty());
    EXPECT_FALSE(port.IsOpen());
}

}  // namespace
}  // namespace tessel::test
