#include "reader/posix_serial_port.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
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
        port.UsePortList({pty.SlavePath()});
    }

    // Bytes the port wrote, as the master sees them; waits at most `ms` for each.
    std::vector<uint8_t> MasterRead(size_t count, int ms = 2000) {
        std::vector<uint8_t> bytes;
        while (bytes.size() < count) {
            pollfd fd{pty.Master(), POLLIN, 0};
            if (::poll(&fd, 1, ms) <= 0) break;
            uint8_t buffer[64];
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
    EXPECT_FALSE(other.Open(1));
    EXPECT_FALSE(other.IsOpen());
    port.Close();
    EXPECT_TRUE(other.Open(1));
}

TEST_F(PosixPortOnPty, OnlyTerminalsThatExistOpen) {
    PosixSerialPort notTerminals({"/dev/null", "/nonexistent/ttyUSB9"});
    EXPECT_FALSE(notTerminals.Open(1));
    EXPECT_FALSE(notTerminals.Open(2));
    EXPECT_FALSE(notTerminals.IsOpen());
}

TEST_F(PosixPortOnPty, PreparedLineIsRaw8N1WithoutFlowControlAndShortReads) {
    ASSERT_TRUE(port.Open(1));
    port.Prepare();
    port.SetBaudRate(19200);
    port.SetBaudRate(12345);  // not a rate of the reader: ignored

    termios t{};
    ASSERT_TRUE(pty.SlaveSettings(t));
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B19200));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 1);

    for (uint32_t baud : {115200u, 57600u, 38400u, 9600u}) {
        port.SetBaudRate(baud);
        ASSERT_TRUE(pty.SlaveSettings(t));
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
    ASSERT_EQ(::write(pty.Master(), in.data(), in.size()), static_cast<ssize_t>(in.size()));
    std::vector<uint8_t> got;
    uint8_t byte = 0;
    while (got.size() < in.size() && port.ReadByte(byte) == SerialPort::ReadResult::Byte)
        got.push_back(byte);
    EXPECT_EQ(got, in);
}

TEST_F(PosixPortOnPty, ReadWithNothingComingTimesOut) {
    ASSERT_TRUE(port.Open(1));
    port.Prepare();
    uint8_t byte = 0;
    EXPECT_EQ(port.ReadByte(byte), SerialPort::ReadResult::Timeout);
}

TEST_F(PosixPortOnPty, ReadOnAHungUpLineEnds) {
    ASSERT_TRUE(port.Open(1));
    port.Prepare();
    pty.CloseMaster();
    uint8_t byte = 0;
    EXPECT_NE(port.ReadByte(byte), SerialPort::ReadResult::Byte);
}

TEST_F(PosixPortOnPty, ClosedPortRefusesIo) {
    uint8_t byte = 0;
    EXPECT_FALSE(port.Write(&byte, 1));
    EXPECT_EQ(port.ReadByte(byte), SerialPort::ReadResult::Error);
    port.Prepare();  // harmless with nothing open
    port.SetBaudRate(115200);
    port.Close();
}

}  // namespace
}  // namespace tessel::test
