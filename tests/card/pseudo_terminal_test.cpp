#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "card/prepare_card.h"
#include "card/vexa_lib.h"
#include "reader/platform_port.h"
#include "simulator/pty_reader_server.h"
#include "simulator/simulated_card.h"
#include "tests/card/test_doubles.h"

namespace tessel {
namespace {

constexpr uint8_t kFactoryKey[16] = {0x49, 0x45, 0x4D, 0x4B, 0x41, 0x45, 0x52, 0x42,
                                     0x21, 0x4E, 0x41, 0x43, 0x55, 0x4F, 0x59, 0x46};

// The whole road a button takes, over the real POSIX serial backend and a pseudo-terminal with
// the simulated reader behind it: search, select, authenticate, write, read back.
TEST(OverAPseudoTerminal, SearchSelectAuthenticateWriteAndReadBack) {
    sim::SimulatedReader reader;
    sim::UltralightC card;
    // Protect everything from page 4 on, so that the write and the read need the authentication.
    card.SetPage(42, {0x04, 0x00, 0x00, 0x00});
    reader.LayCard(std::make_unique<sim::UltralightC>(card));
    sim::PtyReaderServer server(reader);
    ASSERT_TRUE(server.Start());
    UsePortList({server.Path()});

    test::RecordingView view;
    test::RecordingLabel label;
    {
        TVexaLib lib(PlatformSerialPort(), PlatformClock());
        lib.Form = &view;

        ASSERT_EQ(PrepareCard(lib, label), 0);
        ASSERT_FALSE(view.status.empty());
        EXPECT_EQ(view.status.front(), "Search reader at " + server.Path());
        EXPECT_EQ(view.status.back(), "Reader 44.33.22.11 at " + server.Path());
        EXPECT_EQ(lib.Card.UidLength, 7);

        const uint8_t page[4] = {0xC0, 0xFF, 0xEE, 0x01};
        EXPECT_NE(lib.WritePage(5, page), 0) << "protected before authentication";
        ASSERT_EQ(PrepareCard(lib, label), 0);
        ASSERT_EQ(lib.AuthenticateCard(kFactoryKey), 0);
        ASSERT_EQ(lib.WritePage(5, page), 0);
        uint8_t out[16]{};
        ASSERT_EQ(lib.ReadPages(4, out), 0);
        EXPECT_EQ(std::vector<uint8_t>(out + 4, out + 8), std::vector<uint8_t>(page, page + 4));
    }
    EXPECT_TRUE(label.shown.empty());
    EXPECT_EQ(card.Page(5), (std::array<uint8_t, 4>{0xC0, 0xFF, 0xEE, 0x01}));
}

}  // namespace
}  // namespace tessel
