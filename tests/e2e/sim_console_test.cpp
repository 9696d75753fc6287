/*
 * Drives the simulator's text console end to end. Each test feeds command lines to a SimConsole
 * bound to a SimulatedReader and compares what it wrote to a string stream with exact answers. Say
 * empties the stream before each command, so every answer is checked on its own. UidOnReader reads
 * the card straight from the reader to confirm what the console claims. The later tests also push
 * encoded host frames into the reader, as a host would, to see when a scheduled lift takes the
 * card off and what the card kept.
 */
#include "simulator/tools/sim_console.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "simulator/frame_codec.h"
#include "simulator/simulated_card.h"
#include "simulator/simulated_reader.h"

namespace tessel::sim {
namespace {

class SimConsoleTest : public ::testing::Test {
  protected:
    // The answer to one command line.
    std::string Say(const std::string& line) {
        // Emptying the stream first keeps earlier answers out of this one.
        out_.str("");
        // Every command here is expected to make Execute return true; quit returns false and so
        // goes through Execute directly.
        EXPECT_TRUE(console_.Execute(line)) << line;
        return out_.str();
    }
    // The UID of the card on the reader, as its select answer gives it; empty with no card.
    std::string UidOnReader() {
        std::string uid;
        reader_.WithCard([&](SimulatedCard* card) {
            if (card == nullptr) return;
            const std::vector<uint8_t> answer = card->SelectAnswer();
            // Bytes from index 3 on, written in decimal, so this string only compares cards with
            // each other, never with the console's hex UID.
            for (size_t i = 3; i < answer.size(); ++i) uid += std::to_string(answer[i]) + ' ';
        });
        return uid;
    }

    SimulatedReader reader_;
    std::ostringstream out_;
    // Declared after reader_ and out_ so both are constructed before the console is given them.
    SimConsole console_{reader_, out_};
};

TEST_F(SimConsoleTest, LaysTakesAndListsCards) {
    EXPECT_EQ(Say("lay ulc"), "card 1 on the reader: Ultralight C, UID 04 54 53 4C 00 00 01\n");
    const std::string first = UidOnReader();
    // A new card takes the one on the reader off; every new card has a UID of its own.
    EXPECT_EQ(Say("lay ulc"), "card 2 on the reader: Ultralight C, UID 04 54 53 4C 00 00 02\n");
    EXPECT_NE(UidOnReader(), first);
    const std::string ev1 = Say("  lay   ev1 ");
    EXPECT_EQ(ev1.rfind("card 3 on the reader: Ultralight EV1, UID ", 0), 0u) << ev1;
    // Taken from "UID " to the end, newline included, so it can close the expected listing below.
    const std::string ev1Uid = ev1.substr(ev1.find("UID "));
    EXPECT_EQ(Say("lay 1"), "card 1 on the reader: Ultralight C, UID 04 54 53 4C 00 00 01\n");
    EXPECT_EQ(UidOnReader(), first);
    // Laying the card that already lies on the reader changes nothing and says so.
    EXPECT_EQ(Say("lay 1"), "card 1 already lies on the reader\n");
    EXPECT_EQ(Say("cards"),
              "1: Ultralight C, UID 04 54 53 4C 00 00 01 (on the reader)\n"
              "2: Ultralight C, UID 04 54 53 4C 00 00 02\n"
              "3: Ultralight EV1, " +
                  ev1Uid);
    EXPECT_EQ(Say("take"), "card 1 taken off the reader\n");
    EXPECT_EQ(UidOnReader(), "");
    EXPECT_EQ(Say("take"), "no card on the reader\n");
    EXPECT_EQ(Say("dump"), "no card on the reader\n");
}

TEST_F(SimConsoleTest, RefusesWhatItDoesNotKnow) {
    EXPECT_EQ(Say("lay 9"), "no card '9': lay ulc, classic, ev1 or the number of a card\n");
    EXPECT_EQ(Say("lay 1x"), "no card '1x': lay ulc, classic, ev1 or the number of a card\n");
    // With no argument, "lay" is not taken as a command at all.
    EXPECT_EQ(Say("lay"), "unknown command 'lay'; try help\n");
    EXPECT_EQ(Say("fly away"), "unknown command 'fly'; try help\n");
    // A blank line gets no answer.
    EXPECT_EQ(Say(""), "");
    EXPECT_NE(Say("help").find("lay ulc"), std::string::npos);
    out_.str("");
    EXPECT_FALSE(console_.Execute("quit"));
    EXPECT_EQ(out_.str(), "bye\n");
}

TEST_F(SimConsoleTest, DumpShowsEveryPageWithKeyBytesMasked) {
    Say("lay ulc");
    // A programming card's record holds the application key in pages 21-24; the card's own
    // key is in 44-47. Both are masked whatever they hold.
    reader_.WithCard([](SimulatedCard* card) {
        auto* ultralight = dynamic_cast<UltralightC*>(card);
        ASSERT_NE(ultralight, nullptr);
        for (uint8_t page = 20; page <= 25; ++page)
            ultralight->SetPage(page, {0xAB, 0xCD, 0xEF, page});
        ultralight->SetKey({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x11, 0x22, 0x33, 0x44,
                            0x55, 0x66, 0x77, 0x88});
    });
    std::istringstream dump(Say("dump"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(dump, line);) lines.push_back(line);
    // One header line and one line for each page, 0 to 47.
    ASSERT_EQ(lines.size(), 49u);
    EXPECT_EQ(lines[0], "card 1: Ultralight C, UID 04 54 53 4C 00 00 01");
    EXPECT_EQ(lines[1 + 4], " 4 (04): 00 00 00 00  system marker");
    EXPECT_EQ(lines[1 + 20], "20 (14): AB CD EF 14  programming record");
    for (int page = 21; page <= 24; ++page)
        EXPECT_EQ(lines[1 + page].substr(9),
                  "** ** ** **  programming record: application key (masked)");
    EXPECT_EQ(lines[1 + 25], "25 (19): AB CD EF 19  programming record");
    EXPECT_EQ(lines[1 + 42], "42 (2A): 30 00 00 00  AUTH0");
    for (int page = 44; page < 48; ++page)
        EXPECT_EQ(lines[1 + page].substr(9), "** ** ** **  key (masked)");
    // Neither the key's bytes in order nor the same bytes reversed appear anywhere in the dump.
    EXPECT_EQ(Say("dump").find("11 22 33 44"), std::string::npos);
    EXPECT_EQ(Say("dump").find("88 77 66 55"), std::string::npos);
}

TEST_F(SimConsoleTest, CardsWithoutPagesSaySo) {
    Say("lay classic");
    EXPECT_EQ(Say("dump"), "card 1 is a MIFARE Classic: no pages to show\n");
}

}  // namespace
}  // namespace tessel::sim

namespace tessel::sim {
namespace {

// A page write as the host sends it: select first, then 0x52 with the page and 16 bytes.
void WritePage(SimulatedReader& reader, uint8_t sequence, uint8_t page) {
    const std::vector<uint8_t> select = {0x00};
    auto frame = EncodeFrame(sequence, 0x45, select.data(), select.size());
    reader.Receive(frame.data(), frame.size(), 115200);
    std::vector<uint8_t> write(17, 0xA5);
    write[0] = page;
    // The write takes the next sequence number, so each call uses two; the test passes 1, 3 and 5.
    frame = EncodeFrame(static_cast<uint8_t>(sequence + 1), 0x52, write.data(), write.size());
    reader.Receive(frame.data(), frame.size(), 115200);
    // Drops the reader's answers to both frames; the test looks only at the card.
    reader.DiscardOutput();
}

TEST_F(SimConsoleTest, LiftTakesTheCardOffRightAfterItsNthPageWriteAndKeepsIt) {
    EXPECT_EQ(Say("lift 1"), "no card on the reader\n");
    (void)Say("lay ulc");
    EXPECT_EQ(Say("lift 0"), "lift how many page writes from now? lift 1, lift 2, ...\n");
    EXPECT_EQ(Say("lift x"), "lift how many page writes from now? lift 1, lift 2, ...\n");
    // The count starts now: the write of page 8 is the first and page 9 the second.
    EXPECT_EQ(Say("lift 2"), "card 1 will be lifted off right after page write 2 from now\n");
    WritePage(reader_, 1, 8);
    EXPECT_NE(UidOnReader(), "");
    WritePage(reader_, 3, 9);
    EXPECT_EQ(UidOnReader(), "");
    WritePage(reader_, 5, 10);  // no card: not written
    // The lift is reported at the next command, and card 1 is no longer marked as on the reader.
    EXPECT_EQ(Say("cards"),
              "card 1 was lifted off the reader\n1: Ultralight C, UID 04 54 53 4C 00 00 01\n");
    (void)Say("lay 1");
    const std::string dump = Say("dump");
    // The A5 bytes reached pages 8 and 9, because the second write completes before the lift; page
    // 10 was never written.
    EXPECT_NE(dump.find(" 8 (08): A5 A5 A5 A5"), std::string::npos) << dump;
    EXPECT_NE(dump.find(" 9 (09): A5 A5 A5 A5"), std::string::npos) << dump;
    EXPECT_NE(dump.find("10 (0A): 00 00 00 00"), std::string::npos) << dump;
}

}  // namespace
}  // namespace tessel::sim
