#include "simulator/pty_reader_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "simulator/frame_codec.h"

namespace tessel::sim {
namespace {

// Opens the slave like any serial device, raw, at `speed`.
int OpenRaw(const std::string& path, speed_t speed) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return fd;
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, speed);
    ::tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// Reads until a whole valid frame came or nothing arrived for a second (a generous bound that
// only matters when the server is broken).
std::optional<std::vector<uint8_t>> ReadFrame(int fd, uint8_t& command) {
    FrameDecoder decoder;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) return std::nullopt;
        uint8_t b = 0;
        if (::read(fd, &b, 1) != 1) return std::nullopt;
        if (decoder.Feed(b)) {
            command = decoder.Command();
            return std::vector<uint8_t>(decoder.Data(), decoder.Data() + decoder.DataLength());
        }
    }
}

TEST(PtyReaderServer, AnswersAProbeOnTheSlaveAtTheReadersRate) {
    SimulatedReader reader(19200);
    PtyReaderServer server(reader);
    ASSERT_TRUE(server.Start());
    ASSERT_FALSE(server.Path().empty());

    const int fd = OpenRaw(server.Path(), B19200);
    ASSERT_GE(fd, 0) << server.Path();
    const auto probe = EncodeFrame(1, 0x00, nullptr, 0);
    ASSERT_EQ(::write(fd, probe.data(), probe.size()), static_cast<ssize_t>(probe.size()));
    uint8_t command = 0xEE;
    const auto reply = ReadFrame(fd, command);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(command, 0x00);
    ASSERT_EQ(reply->size(), 40u);
    EXPECT_EQ((*reply)[21], 0x1C);
    EXPECT_EQ((*reply)[32], 0x11);

    // At another speed the reader hears nothing; a probe at its own rate still works after it.
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfsetspeed(&t, B115200);
    ::tcsetattr(fd, TCSANOW, &t);
    const auto again = EncodeFrame(2, 0x00, nullptr, 0);
    ASSERT_EQ(::write(fd, again.data(), again.size()), static_cast<ssize_t>(again.size()));
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 200), 0);
    ::close(fd);
    server.Stop();
    ASSERT_EQ(reader.Requests().size(), 1u);
}

// A reader search opens and closes the port many times; in between the master sees a hang-up.
TEST(PtyReaderServer, KeepsServingWhenTheHostClosesAndOpensAgain) {
    SimulatedReader reader;
    PtyReaderServer server(reader);
    ASSERT_TRUE(server.Start());
    for (uint8_t sequence = 1; sequence <= 3; ++sequence) {
        const int fd = OpenRaw(server.Path(), B115200);
        ASSERT_GE(fd, 0);
        const auto frame = EncodeFrame(sequence, 0x03, nullptr, 0);
        ASSERT_EQ(::write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
        uint8_t command = 0;
        const auto reply = ReadFrame(fd, command);
        ::close(fd);
        ASSERT_TRUE(reply.has_value()) << "round " << int(sequence);
        EXPECT_EQ(command, kStatusCommand);
    }
    server.Stop();
    server.Stop();
    EXPECT_EQ(reader.Requests().size(), 3u);
}

}  // namespace
}  // namespace tessel::sim
