/*
 * Drives SimulatedPort, a serial port double that runs on a VirtualClock. Tests attach
 * SimulatedReader objects or silent entries to port numbers, open them, write encoded frames and
 * read reply bytes one at a time. A read that finds nothing advances the clock by 100 ms and
 * returns Timeout, and reply delays and optional wire time advance the clock too. Bytes the reader
 * sends at a rate other than the port's are never delivered. The last test runs TReaderLink over
 * the port to show the reader search and rate switch working end to end.
 */
#include "simulator/simulated_port.h"

#include <gtest/gtest.h>

#include "reader/reader_link.h"
#include "simulator/frame_codec.h"

namespace tessel::sim {
namespace {

using Bytes = std::vector<uint8_t>;

class PortTest : public ::testing::Test {
  protected:
    PortTest() : port(clock) {}

    // Sends one request at the port's rate and collects the reply bytes that arrive.
    Bytes Exchange(uint8_t sequence, uint8_t command, const Bytes& data = {}) {
        const auto frame = EncodeFrame(sequence, command, data.data(), data.size());
        EXPECT_TRUE(port.Write(frame.data(), frame.size()));
        // The loop stops at the first read that is not a Byte, so each call ends with one read
        // that times out and costs 100 ms of virtual time.
        Bytes got;
        uint8_t b = 0;
        while (port.ReadByte(b) == SerialPort::ReadResult::Byte) got.push_back(b);
        return got;
    }

    VirtualClock clock;
    SimulatedPort port;
    SimulatedReader reader;
};

TEST_F(PortTest, OnlyPortsWithAReaderOrMarkedPresentOpen) {
    port.Attach(3, reader);
    port.AddSilentPort(1);
    // Port 2 has neither a reader nor a silent entry, so opening it fails; OpenAttempts still
    // records it, while Opened holds only the successes.
    EXPECT_FALSE(port.Open(2));
    EXPECT_TRUE(port.Open(1));
    EXPECT_TRUE(port.IsOpen());
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(port.Open(3));
    port.Close();
    EXPECT_FALSE(port.Open(256));
    EXPECT_EQ(port.Opened(), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(port.OpenAttempts(), (std::vector<uint32_t>{2, 1, 3, 256}));
    EXPECT_EQ(port.Name(7), "COM7");
    EXPECT_EQ(port.Name(255), "COM255");
}

TEST_F(PortTest, SilentPortTakesWritesAndTimesOutAfter100Ms) {
    port.AddSilentPort(1);
    ASSERT_TRUE(port.Open(1));
    const Bytes probe = {0xFD, 0x01, 0x00, 0x9F, 0x16, 0xFE};
    EXPECT_TRUE(port.Write(probe.data(), probe.size()));
    uint8_t b = 0;
    // Nothing is ever queued on a silent port, so the read waits the full 100 ms on the virtual
    // clock.
    EXPECT_EQ(port.ReadByte(b), SerialPort::ReadResult::Timeout);
    EXPECT_EQ(clock.Now(), 100u);
    EXPECT_EQ(port.Writes(), std::vector<Bytes>{probe});
}

TEST_F(PortTest, ClosedPortFailsReadsAndWrites) {
    uint8_t b = 0;
    EXPECT_EQ(port.ReadByte(b), SerialPort::ReadResult::Error);
    EXPECT_FALSE(port.Write(&b, 1));
}

TEST_F(PortTest, RepliesArriveInNoTimeAtTheMatchingRate) {
    port.Attach(1, reader);
    ASSERT_TRUE(port.Open(1));
    port.SetBaudRate(115200);
    EXPECT_EQ(Exchange(1, 0x03), EncodeFrame(1, kStatusCommand, Bytes{0}.data(), 1));
    EXPECT_EQ(clock.Now(), 100u);  // only the final empty read
    port.SetBaudRate(57600);
    // The reader still listens at 115200, so a request sent at 57600 is noise and draws no reply.
    EXPECT_TRUE(Exchange(2, 0x03).empty());
}

TEST_F(PortTest, ReplyToTheRateSwitchIsReadAtTheOldRate) {
    SimulatedReader slow(19200);
    port.Attach(1, slow);
    ASSERT_TRUE(port.Open(1));
    port.SetBaudRate(19200);
    // 0x01 with 02 07 switches the reader to 115200, but its status reply still comes at 19200, so
    // the port must stay at 19200 to read it before switching.
    EXPECT_EQ(Exchange(1, 0x01, {0x02, 0x07}), EncodeFrame(1, kStatusCommand, Bytes{0}.data(), 1));
    port.SetBaudRate(115200);
    EXPECT_FALSE(Exchange(2, 0x00).empty());
}

TEST_F(PortTest, ReaderTalkingAtAnotherRateIsNoise) {
    SimulatedReader slow(19200);
    port.Attach(1, slow);
    ASSERT_TRUE(port.Open(1));
    port.SetBaudRate(19200);
    const auto frame = EncodeFrame(1, 0x00, nullptr, 0);
    ASSERT_TRUE(port.Write(frame.data(), frame.size()));
    port.SetBaudRate(38400);
    uint8_t b = 0;
    // The reply goes out at 19200; with the port now at 38400, none of its bytes arrive.
    EXPECT_EQ(port.ReadByte(b), SerialPort::ReadResult::Timeout);
}

TEST_F(PortTest, DelaysAdvanceTheClockAndLongOnesOutlastARead) {
    port.Attach(1, reader);
    ASSERT_TRUE(port.Open(1));
    port.SetBaudRate(115200);
    reader.SetFaults({.ReplyDelayMs = 40});
    const auto frame = EncodeFrame(1, 0x03, nullptr, 0);
    ASSERT_TRUE(port.Write(frame.data(), frame.size()));
    uint8_t b = 0;
    // A 40 ms delay is shorter than the 100 ms read timeout, so the first read waits 40 ms and
    // gets the start byte.
    ASSERT_EQ(port.ReadByte(b), SerialPort::ReadResult::Byte);
    EXPECT_EQ(b, kFrameStart);
    EXPECT_EQ(clock.Now(), 40u);

    reader.SetFaults({.ReplyDelayMs = 250});
    ASSERT_TRUE(port.Write(frame.data(), frame.size()));
    uint32_t start = clock.Now();
    // Skip the rest of the first reply.
    while (port.ReadByte(b) == SerialPort::ReadResult::Byte && b != kFrameEnd) {
    }
    start = clock.Now();
    // A 250 ms delay outlasts two reads: each times out after 100 ms, then the third read gets the
    // start byte after the remaining 50 ms, 250 ms in all.
    EXPECT_EQ(port.ReadByte(b), SerialPort::ReadResult::Timeout);
    EXPECT_EQ(port.ReadByte(b), SerialPort::ReadResult::Timeout);
    EXPECT_EQ(clock.Now() - start, 200u);
    EXPECT_EQ(port.ReadByte(b), SerialPort::ReadResult::Byte);
    EXPECT_EQ(b, kFrameStart);
    EXPECT_EQ(clock.Now() - start, 250u);
}

TEST_F(PortTest, PurgeAndCloseDropWhatTheReaderSent) {
    port.Attach(1, reader);
    ASSERT_TRUE(port.Open(1));
    port.SetBaudRate(115200);
    const auto frame = EncodeFrame(1, 0x03, nullptr, 0);
    ASSERT_TRUE(port.Write(frame.data(), frame.size()));
    // Purge drops the queued reply; further down, a close and reopen does the same.
    port.Purge();
    uint8_t b = 0;
    EXPECT_EQ(port.ReadByte(b), SerialPort::ReadResult::Timeout);
    ASSERT_TRUE(port.Write(frame.data(), frame.size()));
    port.Close();
    ASSERT_TRUE(port.Open(1));
    EXPECT_EQ(port.ReadByte(b), SerialPort::ReadResult::Timeout);
}

TEST_F(PortTest, WireTimeIsTenBitsPerByteBothWays) {
    port.Attach(1, reader);
    port.EmulateWireTime(true);
    ASSERT_TRUE(port.Open(1));
    port.SetBaudRate(9600);
    reader.SetBaudRate(9600);
    // A 40-byte probe answer is at least 46 bytes on the wire: about 48 ms at 9600 baud.
    const Bytes reply = Exchange(1, 0x00);
    // The 6 counts the request frame. For example, a 46-byte reply gives 52 bytes, 52 * 10 * 1000
    // / 9600 = 54 ms, plus the final 100 ms timeout, 154 ms.
    const uint32_t bytes = static_cast<uint32_t>(reply.size() + 6);
    const uint32_t expected = bytes * 10 * 1000 / 9600 + 100;
    EXPECT_NEAR(clock.Now(), expected, 1);
}

TEST_F(PortTest, PageWriteTimeDelaysTheWriteAnswer) {
    port.Attach(1, reader);
    ASSERT_TRUE(port.Open(1));
    port.SetBaudRate(115200);
    reader.LayCard(std::make_unique<UltralightC>());
    ASSERT_FALSE(Exchange(1, 0x45, {0x00}).empty());
    Bytes write(17, 0);
    write[0] = 0x10;
    auto timeOfWrite = [&](uint8_t sequence) {
        const uint32_t before = clock.Now();
        EXPECT_EQ(Exchange(sequence, 0x52, write),
                  EncodeFrame(sequence, kStatusCommand, Bytes{0x55}.data(), 1));
        return clock.Now() - before;
    };
    const uint32_t plain = timeOfWrite(2);
    // The page write time adds exactly its milliseconds to the write answer, here 4 ms over the
    // plain time.
    reader.SetPageWriteTime(4);
    EXPECT_EQ(timeOfWrite(3), plain + 4);
}

// The reader link finds the simulated reader through this port like through a real one.
TEST_F(PortTest, ReaderLinkFindsASlowReaderAndBringsItTo115200) {
    // Port 1 stays silent, so the link must move on; the reader on port 3 listens only at 19200
    // and holds this identity.
    SimulatedReader slow(19200, {0x11, 0x22, 0x33, 0x44});
    port.AddSilentPort(1);
    port.Attach(3, slow);
    {
        TReaderLink link(port, clock);
        ASSERT_EQ(link.Execute(0x00, 0), 0);
        EXPECT_EQ(link.ComNumber, 3u);
        // ReaderId holds the identity in the reverse of the order the reader was given it.
        EXPECT_EQ(link.ReaderId[0], 0x44);
        EXPECT_EQ(link.ReaderId[3], 0x11);
        EXPECT_EQ(slow.BaudRate(), 115200u);
        EXPECT_EQ(port.CurrentBaud(), 115200u);
    }
    // Leaving, the link says goodbye with 0x03.
    EXPECT_EQ(slow.Requests().back().Command, 0x03);
    EXPECT_FALSE(port.IsOpen());
}

}  // namespace
}  // namespace tessel::sim
