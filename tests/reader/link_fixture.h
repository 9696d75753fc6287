#pragma once

#include <gtest/gtest.h>

#include "reader/clock.h"
#include "reader/reader_link.h"
#include "tests/support/frame_bytes.h"
#include "tests/support/recording_view.h"
#include "tests/support/scripted_port.h"

namespace tessel::test {

// A reader link over a scripted port on a virtual clock, with the program-wide counters
// reset so that every test sees the same sequence numbers.
class LinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FrameSequence = 0;
        FailCount = 0;
        link.Form = &view;
    }

    void TearDown() override {
        EXPECT_EQ(port.StepsLeft(), 0u) << "not used: " << port.Remaining();
        // The goodbye command of the destructor has tests of its own.
        port.Close();
    }

    // Opens COM1 as if a search had found the reader there.
    void OpenReaderPort() {
        port.AddReaderPort(1);
        ASSERT_TRUE(port.Open(1));
    }

    // Runs the start-up probe through Execute so that the link is connected at COM
    // `number`, then forgets what that reported.
    void Connect(uint32_t number = 1) {
        port.AddReaderPort(number);
        link.ComNumber = number;
        port.Expect({0x00, {}, 115200}, ProbeReply({0x11, 0x22, 0x33, 0x44}));
        port.Expect({0x22, {}, 115200}, StatusReply(0x55));
        port.Expect({0x00, {}, 115200}, ProbeReply({0x11, 0x22, 0x33, 0x44}));
        ASSERT_EQ(link.Execute(0x00, 0), 0);
        ASSERT_TRUE(link.PortOpen());
        view.Clear();
    }

    void SetReply(std::initializer_list<uint8_t> bytes) {
        link.ReplyLength = 0;
        for (uint8_t byte : bytes) link.Reply[link.ReplyLength++] = byte;
    }

    [[nodiscard]] std::vector<uint8_t> ReplyBytes() const {
        return {link.Reply, link.Reply + link.ReplyLength};
    }

    VirtualClock clock;
    ScriptedPort port{clock};
    RecordingView view;
    TReaderLink link{port, clock};
};

}  // namespace tessel::test
