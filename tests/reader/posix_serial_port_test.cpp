/*
 * Tests PosixSerialPort, the termios backend, on a pseudo-terminal: the slave is listed as port 1
 * and the test plays the far end on the master. The tests cover exclusive opening and the reason
 * recorded for each refused open, including the group named on a permission failure. They also
 * check the raw 8N1 settings that Prepare and SetBaudRate leave on the line, bytes passing
 * unchanged both ways, timeouts and hang-ups on read, and calls on a port that was never opened.
 */
#include "reader/posix_serial_port.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/pty_pair.h"

namespace tessel::test {
namespace {

// The termios backend on a pseudo-terminal: the slave is the "serial device", the test
// speaks on the master.
class PosixPortOnPty : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok()) << "no pseudo-terminal";
        // Every fixture port knows only the slave, as COM1.
        port.UsePortList({pty.SlavePath()});
    }

    // Bytes the port wrote, as the master sees them; waits at most `ms` for each.
    std::vector<uint8_t> MasterRead(size_t count, int ms = 2000) {
        std::vector<uint8_t> bytes;
        while (bytes.size() < count) {
            pollfd fd{pty.Master(), POLLIN, 0};
            // Stops at the first wait that times out or fails, so the result can be shorter than
            // count and the caller's comparison then fails.
            if (::poll(&fd, 1, ms) <= 0) break;
            uint8_t buffer[64];
            // Reads up to 64 bytes at a time, so more than count can come back if the master holds
            // more.
            const ssize_t n = ::read(pty.Master(), buffer, sizeof buffer);
            if (n <= 0) break;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }

    PtyPair pty;
    PosixSerialPort port;
};

TEST_F(PosixPortOnPty, SecondOpenOfTheSameDeviceFailsUntilTheFirstCloses) {
    ASSERT_TRUE(port.Open(1));
    PosixSerialPort other({pty.SlavePath()});
    // The first port's hold keeps the second out, and a failed Open leaves the port closed.
    EXPECT_FALSE(other.Open(1));
    EXPECT_FALSE(other.IsOpen());
    port.Close();
    EXPECT_TRUE(other.Open(1));
}

TEST_F(PosixPortOnPty, OnlyTerminalsThatExistOpen) {
    // /dev/null exists but is not a terminal, and the other path does not exist.
    PosixSerialPort notTerminals({"/dev/null", "/nonexistent/ttyUSB9"});
    EXPECT_FALSE(notTerminals.Open(1));
    EXPECT_FALSE(notTerminals.Open(2));
    EXPECT_FALSE(notTerminals.IsOpen());
}

// The search tells the operator why a port that is there did not open; a port number past the
// list is no port at all and stays silent.
TEST_F(PosixPortOnPty, EachRefusalSaysWhy) {
    using Refusal = SerialPort::OpenRefusal;
    // A regular file, which exists but is not a serial port.
    const std::string regular = ::testing::TempDir() + "tessel-not-a-tty";
    { std::ofstream(regular) << "x"; }
    ASSERT_TRUE(port.Open(1));
    PosixSerialPort other({pty.SlavePath(), "/dev/null", regular, "/nonexistent/ttyUSB9"});
    const std::pair<uint32_t, Refusal> cases[] = {
        {1, Refusal::Busy},       // held by `port`
        {2, Refusal::NotSerial},  //
        {3, Refusal::NotSerial},  //
        {4, Refusal::Gone},       //
        {5, Refusal::None},       // no such port
    };
    for (const auto& [number, why] : cases) {
        EXPECT_FALSE(other.Open(number)) << number;
        EXPECT_EQ(other.LastOpenFailure().Why, why) << number;
    }
    port.Close();
    ASSERT_TRUE(other.Open(1));
    EXPECT_EQ(other.LastOpenFailure().Why, Refusal::None) << "an open clears the last reason";
    std::remove(regular.c_str());
}

// The usual case on Linux: the user is not in the group that owns the adapter. Root is never
// refused, so a child gives up root first.
TEST_F(PosixPortOnPty, PermissionDeniedNamesTheGroupThatOwnsTheDevice) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the device to another user";
    const group* dialout = ::getgrnam("dialout");
    if (dialout == nullptr) GTEST_SKIP() << "no group dialout";
    // The slave goes to root and group dialout with mode 0660, so a user outside that group is
    // refused.
    ASSERT_EQ(::chown(pty.SlavePath().c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0660), 0);
    // The child drops to uid and gid 65534 with that as its only group and reports through its
    // exit code. _exit skips the atexit handlers and stdio buffers it inherited from the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const gid_t nogroup = 65534;
        if (::setgroups(1, &nogroup) != 0 || ::setgid(nogroup) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        PosixSerialPort denied({pty.SlavePath()});
        if (denied.Open(1)) ::_exit(11);
        const SerialPort::OpenFailure failure = denied.LastOpenFailure();
        if (failure.Why != SerialPort::OpenRefusal::Denied) ::_exit(12);
        ::_exit(failure.Group == "dialout" ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 10 means the child could not leave root, which says nothing about the port.
    if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "this root may not become another user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "11 opened, 12 another reason, 13 another group";
}

TEST_F(PosixPortOnPty, PreparedLineIsRaw8N1WithoutFlowControlAndShortReads) {
    ASSERT_TRUE(port.Open(1));
    port.Prepare();
    port.SetBaudRate(19200);
    port.SetBaudRate(12345);  // not a rate of the reader: ignored

    termios t{};
    // Reads the settings back from the slave terminal itself, not from the port object.
    ASSERT_TRUE(pty.SlaveSettings(t));
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B19200));
    // Eight data bits, no parity, one stop bit, no hardware flow control, modem lines ignored and
    // the receiver on.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    // No software flow control, CR translation or eighth-bit stripping, no canonical mode, echo or
    // signal keys, and no output processing, so bytes pass as they are.
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    // VMIN 0 with VTIME 1 makes a read return after at most a tenth of a second when nothing
    // arrives.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 1);

    for (uint32_t baud : {115200u, 57600u, 38400u, 9600u}) {
        port.SetBaudRate(baud);
        ASSERT_TRUE(pty.SlaveSettings(t));
        // Each of the other four rates must map to its own termios constant.
        const speed_t expected = baud == 115200  ? B115200
                                 : baud == 57600 ? B57600
                                 : baud == 38400 ? B38400
                                                 : B9600;
        EXPECT_EQ(cfgetospeed(&t), expected) << baud;
    }
}

TEST_F(PosixPortOnPty, BytesPassBothWaysUnchanged) {
    ASSERT_TRUE(port.Open(1));
    port.Prepare();

    // Bytes a cooked line would change: CR, LF, XON/XOFF, the interrupt key, 0xFF.
    const std::vector<uint8_t> out{0xFD, 0x0D, 0x0A, 0x11, 0x13, 0x03, 0xFF, 0xFE};
    ASSERT_TRUE(port.Write(out.data(), out.size()));
    EXPECT_EQ(MasterRead(out.size()), out);

    const std::vector<uint8_t> in{0xFD, 0x0D, 0x0A, 0x11, 0x13, 0x03, 0x7F, 0xFE};
    // Written on the master, these bytes reach the port as input.
    ASSERT_EQ(::write(pty.Master(), in.data(), in.size()), static_cast<ssize_t>(in.size()));
    std::vector<uint8_t> got;
    uint8_t byte = 0;
    // The loop also ends at the first result that is not a byte, so a lost byte shows as a shorter
    // vector.
    while (got.size() < in.size() && port.ReadByte(byte) == SerialPort::ReadResult::Byte)
        got.push_back(byte);
    EXPECT_EQ(got, in);
}

TEST_F(PosixPortOnPty, ReadWithNothingComingTimesOut) {
    ASSERT_TRUE(port.Open(1));
    port.Prepare();
    uint8_t byte = 0;
    // The read window passing without a byte gives Timeout, not Error.
    EXPECT_EQ(port.ReadByte(byte), SerialPort::ReadResult::Timeout);
}

TEST_F(PosixPortOnPty, ReadOnAHungUpLineEnds) {
    ASSERT_TRUE(port.Open(1));
    port.Prepare();
    // Closing the master hangs up the slave; any result but Byte is accepted.
    pty.CloseMaster();
    uint8_t byte = 0;
    EXPECT_NE(port.ReadByte(byte), SerialPort::ReadResult::Byte);
}

TEST_F(PosixPortOnPty, ClosedPortRefusesIo) {
    uint8_t byte = 0;
    // On a port that was never opened, Write reports failure and ReadByte returns Error, while
    // Prepare, SetBaudRate and Close do nothing.
    EXPECT_FALSE(port.Write(&byte, 1));
    EXPECT_EQ(port.ReadByte(byte), SerialPort::ReadResult::Error);
    port.Prepare();  // harmless with nothing open
    port.SetBaudRate(115200);
    port.Close();
}

}  // namespace
}  // namespace tessel::test
