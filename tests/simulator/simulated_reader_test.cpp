/*
 * Exercises SimulatedReader through the Ask, One and DrainReplies helpers. Each request is an
 * encoded frame fed to Receive at a baud, and each reply is decoded from the bytes TakeByte hands
 * out. The reader answers probes, status commands and card commands, passes card traffic to the
 * card LayCard put in its slot, and records every request it decoded. Counted faults set with
 * SetFaults spoil that many replies and count down, while the reply delay stays set. A last test
 * swaps cards from a second thread while requests are served.
 */
#include "simulator/simulated_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "simulator/simulated_card.h"
#include "tests/simulator/reader_exchange.h"

namespace tessel::sim {
namespace {

using test::Ask;
using test::DrainReplies;
using test::ReplyFrame;
using test::Status;
using Bytes = std::vector<uint8_t>;

// Page 0x10 followed by sixteen data bytes, the 17 bytes a write request must carry; a card
// written with it then holds A1 B2 C3 D4 on page 0x10.
const Bytes kWriteData = {0x10, 0xA1, 0xB2, 0xC3, 0xD4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

class ReaderTest : public ::testing::Test {
  protected:
    // The only reply to one request; fails the test when there is not exactly one.
    ReplyFrame One(uint8_t sequence, uint8_t command, const Bytes& data = {}) {
        auto replies = Ask(reader, sequence, command, data);
        EXPECT_EQ(replies.size(), 1u) << "command " << int(command);
        // When nothing came back, the empty frame has Command 0 and no Data, so the caller's
        // checks fail instead of indexing past the vector.
        if (replies.empty()) return {};
        EXPECT_EQ(replies[0].Sequence, sequence);
        return replies[0];
    }
    // A successful select answers with command 0x45 itself; a refused one comes back as
    // kStatusCommand and fails this check.
    void SelectCard() { ASSERT_EQ(One(1, 0x45, {0x00}).Command, 0x45); }

    SimulatedReader reader;
};

TEST_F(ReaderTest, ProbeAnswersWithFortyBytesMarkerAndIdentity) {
    SimulatedReader other(115200, {0xA0, 0xB1, 0xC2, 0xD3});
    const auto replies = Ask(other, 0x7F, 0x00);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Sequence, 0x7F);
    EXPECT_EQ(replies[0].Command, 0x00);
    const Bytes& d = replies[0].Data;
    ASSERT_EQ(d.size(), 40u);
    // Bytes 21 to 23 are fixed, and bytes 32 to 35 carry the identity in the order given to the
    // constructor.
    EXPECT_EQ(Bytes(d.begin() + 21, d.begin() + 24), (Bytes{0x1C, 0x03, 0x00}));
    EXPECT_EQ(Bytes(d.begin() + 32, d.begin() + 36), (Bytes{0xA0, 0xB1, 0xC2, 0xD3}));
}

TEST_F(ReaderTest, ReplyRepeatsEscapedSequenceNumbers) {
    for (int sequence : {0xFC, 0xFD, 0xFE, 0xFF, 0x00}) {
        const auto reply = One(static_cast<uint8_t>(sequence), 0x03);
        EXPECT_EQ(reply.Command, kStatusCommand);
        EXPECT_EQ(reply.Data, Status(0));
    }
}

TEST_F(ReaderTest, StatusRepliesToLinkAndCardCommands) {
    reader.LayCard(std::make_unique<UltralightC>());
    struct Case {
        uint8_t Command;
        Bytes Data;
        uint8_t Status;
    };
    // Status 0 means the request was done and 2 that it was refused; the refused rate switch
    // leaves the reader at 115200, as checked after the loop.
    const std::vector<Case> cases = {
        {0x22, {}, 0x00},                  // field reset
        {0x03, {}, 0x00},                  // goodbye
        {0x43, {}, 0x00},                  // halt
        {0x01, {0x02, 0x05}, 0x02},        // only 02 07 is a rate the reader knows
        {0x77, {}, 0x02},                  // unknown command
        {0x45, {}, 0x02},                  // select needs its data byte
        {0x4A, {0x02, 0x60}, 0x02},        // pass-through must start with 01
        {0x4A, {0x01}, 0x02},              // and carry a card byte
        {0x51, {}, 0x02},                  // read needs a page
        {0x52, {0x10, 1, 2, 3, 4}, 0x02},  // write needs 17 bytes
    };
    for (const auto& c : cases) {
        const auto reply = One(9, c.Command, c.Data);
        EXPECT_EQ(reply.Command, kStatusCommand) << "command " << int(c.Command);
        EXPECT_EQ(reply.Data, Status(c.Status)) << "command " << int(c.Command);
    }
    EXPECT_EQ(reader.BaudRate(), 115200u);
}

TEST_F(ReaderTest, HearsOnlyAtItsOwnRate) {
    SimulatedReader slow(19200);
    // At a wrong rate the frame is noise: nothing is answered and nothing is recorded, so Requests
    // holds only the one request heard at 19200.
    for (uint32_t baud : {115200u, 57600u, 38400u, 9600u})
        EXPECT_TRUE(Ask(slow, 1, 0x00, {}, baud).empty());
    EXPECT_EQ(Ask(slow, 1, 0x00, {}, 19200).size(), 1u);
    EXPECT_EQ(slow.Requests().size(), 1u);
}

TEST_F(ReaderTest, RequestCutByARateChangeIsLost) {
    SimulatedReader slow(19200);
    const auto frame = EncodeFrame(1, 0x00, nullptr, 0);
    slow.Receive(frame.data(), 3, 19200);
    // The tail sent at 38400 breaks the frame started at 19200; resending that tail at 19200
    // brings no frame start, so no frame is ever completed.
    slow.Receive(frame.data() + 3, frame.size() - 3, 38400);
    slow.Receive(frame.data() + 3, frame.size() - 3, 19200);
    EXPECT_TRUE(DrainReplies(slow).empty());
}

TEST_F(ReaderTest, SwitchAnswersAtTheOldRateThenListensAt115200) {
    SimulatedReader slow(19200);
    const auto frame = EncodeFrame(4, 0x01, Bytes{0x02, 0x07}.data(), 2);
    slow.Receive(frame.data(), frame.size(), 19200);
    SimulatedReader::Pending p{};
    // The first reply byte is tagged with the old rate of 19200; DiscardOutput drops the rest, and
    // afterwards only requests at 115200 are heard.
    ASSERT_TRUE(slow.TakeByte(p));
    EXPECT_EQ(p.Baud, 19200u);
    slow.DiscardOutput();
    EXPECT_EQ(slow.BaudRate(), 115200u);
    EXPECT_TRUE(Ask(slow, 5, 0x00, {}, 19200).empty());
    EXPECT_EQ(Ask(slow, 6, 0x00, {}, 115200).size(), 1u);
}

TEST_F(ReaderTest, SelectAnswersOfTheCardKinds) {
    struct Case {
        const char* Name;
        std::unique_ptr<SimulatedCard> Card;
        Bytes Answer;
    };
    std::vector<Case> cases;
    cases.push_back({"Ultralight C",
                     std::make_unique<UltralightC>(std::array<uint8_t, 7>{1, 2, 3, 4, 5, 6, 7}),
                     {0x44, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7}});
    cases.push_back({"Classic", MakeClassicCard(), {0x04, 0x00, 0x08, 0xA1, 0xB2, 0xC3, 0xD4}});
    for (auto& c : cases) {
        // LayCard replaces whatever card the previous case left, and the reader returns the card's
        // select answer as reply data.
        reader.LayCard(std::move(c.Card));
        const auto reply = One(2, 0x45, {0x00});
        EXPECT_EQ(reply.Command, 0x45) << c.Name;
        EXPECT_EQ(reply.Data, c.Answer) << c.Name;
    }
    reader.LayCard(MakeUltralightEv1());
    const auto ev1 = One(2, 0x45, {0x00});
    ASSERT_EQ(ev1.Data.size(), 10u);
    // The EV1 card's answer is 10 bytes with 0x00 at index 2, like the UltralightC answer above.
    EXPECT_EQ(ev1.Data[2], 0x00);
}

TEST_F(ReaderTest, EmptySlotAnswersStatusSevenToCardCommands) {
    const std::vector<std::pair<uint8_t, Bytes>> commands = {
        {0x45, {0x00}}, {0x4A, {0x01, 0x60}}, {0x51, {0x04}}, {0x52, kWriteData}};
    for (const auto& [command, data] : commands) {
        const auto reply = One(3, command, data);
        EXPECT_EQ(reply.Command, kStatusCommand);
        EXPECT_EQ(reply.Data, Status(7)) << "command " << int(command);
    }
    // With the slot empty, every card command answers status 7, while the field reset still
    // answers 0.
    EXPECT_EQ(One(3, 0x22).Data, Status(0));
}

TEST_F(ReaderTest, PassesCardCommandsThroughAndMapsSilenceAndWrites) {
    UltralightC card;
    // The laid card is a copy of `card`; copies share one card's state, so `card` sees the write
    // below.
    reader.LayCard(std::make_unique<UltralightC>(card));
    SelectCard();

    const auto write = One(4, 0x52, kWriteData);
    EXPECT_EQ(write.Data, Status(0x55));
    EXPECT_EQ(card.Page(0x10), (std::array<uint8_t, 4>{0xA1, 0xB2, 0xC3, 0xD4}));

    const auto read = One(5, 0x51, {0x10});
    EXPECT_EQ(read.Command, 0x51);
    // A read returns 16 bytes, pages 0x10 to 0x13; the last three pages were never written and
    // stay zero.
    EXPECT_EQ(read.Data, (Bytes{0xA1, 0xB2, 0xC3, 0xD4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // 0x4A with a leading 01 passes the bytes after it to the card; the card's 9-byte answer,
    // starting 0xAF, comes back under command 0x4A.
    const auto challenge = One(6, 0x4A, {0x01, 0x1A, 0x00});
    EXPECT_EQ(challenge.Command, 0x4A);
    ASSERT_EQ(challenge.Data.size(), 9u);
    EXPECT_EQ(challenge.Data[0], 0xAF);

    // GET_VERSION: the Ultralight C stays silent and drops to idle, so the read that follows
    // is refused as well until the card is selected again.
    EXPECT_EQ(One(7, 0x4A, {0x01, 0x60}).Data, Status(7));
    EXPECT_EQ(One(8, 0x51, {0x10}).Data, Status(7));
    EXPECT_EQ(One(9, 0x52, kWriteData).Data, Status(7));
    // The field reset answers 0 but does not select the card again; only the select that follows
    // lets the read through.
    EXPECT_EQ(One(10, 0x22).Data, Status(0));
    SelectCard();
    EXPECT_EQ(One(11, 0x51, {0x10}).Command, 0x51);
}

TEST_F(ReaderTest, CardLeavesAfterTheGivenNumberOfRequests) {
    reader.LayCard(std::make_unique<UltralightC>());
    // The count covers requests: the select and one read are served, and the third request finds
    // the slot empty.
    reader.TakeCardAfter(2);
    SelectCard();
    EXPECT_EQ(One(2, 0x51, {0x04}).Command, 0x51);
    EXPECT_EQ(One(3, 0x51, {0x04}).Data, Status(7));
    EXPECT_EQ(One(4, 0x45, {0x00}).Data, Status(7));
    bool empty = false;
    // WithCard passes the card in the slot, or null when the slot is empty.
    reader.WithCard([&](SimulatedCard* card) { empty = card == nullptr; });
    EXPECT_TRUE(empty);

    reader.LayCard(std::make_unique<UltralightC>());
    reader.TakeCardAfter(0);
    EXPECT_EQ(One(5, 0x45, {0x00}).Data, Status(7));
}

TEST_F(ReaderTest, TakenCardComesBackIdle) {
    reader.LayCard(std::make_unique<UltralightC>());
    SelectCard();
    auto card = reader.TakeCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(One(2, 0x51, {0x04}).Data, Status(7));
    reader.LayCard(std::move(card));
    // Laid back, the taken card is idle, so reads fail until it is selected again.
    EXPECT_EQ(One(3, 0x51, {0x04}).Data, Status(7));
    SelectCard();
    EXPECT_EQ(One(4, 0x51, {0x04}).Command, 0x51);
}

TEST_F(ReaderTest, RecordsEveryDecodedRequestInOrder) {
    // A silent reader still decodes and records the request, so this request is the first of the
    // three.
    reader.SetFaults({.Silent = true});
    (void)Ask(reader, 1, 0x00);
    reader.SetFaults({});
    (void)Ask(reader, 2, 0x45, {0x00});
    (void)Ask(reader, 3, 0x52, kWriteData);
    const auto requests = reader.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Sequence, 1);
    EXPECT_EQ(requests[0].Command, 0x00);
    EXPECT_TRUE(requests[0].Data.empty());
    EXPECT_EQ(requests[1].Command, 0x45);
    EXPECT_EQ(requests[1].Data, Bytes{0x00});
    EXPECT_EQ(requests[2].Sequence, 3);
    EXPECT_EQ(requests[2].Data, kWriteData);
    reader.ClearRequests();
    EXPECT_TRUE(reader.Requests().empty());
}

// Faults: each counted fault spoils that many replies and then the reader behaves again.
TEST_F(ReaderTest, DroppedReplyStillActsOnTheCard) {
    UltralightC card;
    reader.LayCard(std::make_unique<UltralightC>(card));
    SelectCard();
    reader.SetFaults({.DropReplies = 1});
    // The write reaches the card although its reply is dropped, and the counter falls to 0, so the
    // next request is answered.
    EXPECT_TRUE(Ask(reader, 2, 0x52, kWriteData).empty());
    EXPECT_EQ(card.WriteCount(), 1u);
    EXPECT_EQ(reader.Faults().DropReplies, 0);
    EXPECT_EQ(One(3, 0x03).Data, Status(0));
}

TEST_F(ReaderTest, CorruptedReplyFailsTheCheckOnce) {
    reader.SetFaults({.CorruptReplies = 1});
    const auto frame = EncodeFrame(2, 0x00, nullptr, 0);
    reader.Receive(frame.data(), frame.size(), 115200);
    std::vector<uint8_t> wire;
    SimulatedReader::Pending p{};
    while (reader.TakeByte(p)) wire.push_back(p.Byte);
    EXPECT_GT(wire.size(), 44u);  // a whole probe answer went out
    FrameDecoder decoder;
    bool accepted = false;
    // Any frame completed anywhere in the bytes would set accepted; the corrupted reply must
    // complete none, and the probe after it is answered normally.
    for (uint8_t b : wire) accepted = decoder.Feed(b) || accepted;
    EXPECT_FALSE(accepted);
    EXPECT_EQ(One(3, 0x00).Data.size(), 40u);
}

TEST_F(ReaderTest, SendAgainStatusBeforeExecuting) {
    UltralightC card;
    reader.LayCard(std::make_unique<UltralightC>(card));
    SelectCard();
    reader.SetFaults({.ResendRequests = 1});
    // Status 1 asks for the same request again and leaves the card unwritten; resending with the
    // same sequence then writes it once.
    EXPECT_EQ(One(2, 0x52, kWriteData).Data, Status(1));
    EXPECT_EQ(card.WriteCount(), 0u);
    EXPECT_EQ(One(2, 0x52, kWriteData).Data, Status(0x55));
    EXPECT_EQ(card.WriteCount(), 1u);
}

TEST_F(ReaderTest, StaleReplyCarriesThePreviousSequenceFirst) {
    reader.SetFaults({.StaleReplies = 1});
    const auto replies = Ask(reader, 0x00, 0x03);
    // The stale frame comes first, carrying the sequence before this one, 0x00 minus one wrapping
    // to 0xFF, and the real status reply follows.
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].Sequence, 0xFF);
    EXPECT_EQ(replies[1].Sequence, 0x00);
    EXPECT_EQ(replies[1].Data, Status(0));
    EXPECT_EQ(Ask(reader, 0x01, 0x03).size(), 1u);
}

TEST_F(ReaderTest, DelayIsOnTheFirstByteOfEveryReplyAndWriteTimeOnWrites) {
    reader.LayCard(std::make_unique<UltralightC>());
    SelectCard();
    reader.SetFaults({.ReplyDelayMs = 250});
    reader.SetPageWriteTime(5);
    auto delays = [&](uint8_t command, const Bytes& data) {
        const auto frame = EncodeFrame(2, command, data.data(), data.size());
        reader.Receive(frame.data(), frame.size(), 115200);
        std::vector<uint32_t> out;
        SimulatedReader::Pending p{};
        while (reader.TakeByte(p)) out.push_back(p.DelayMs);
        return out;
    };
    const auto status = delays(0x03, {});
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status[0], 250u);
    for (size_t i = 1; i < status.size(); ++i) EXPECT_EQ(status[i], 0u);
    // The delay sits only on the first byte. A write adds the page write time to it, 250 + 5 = 255
    // ms, and unlike the counted faults the delay stays set.
    EXPECT_EQ(delays(0x52, kWriteData).at(0), 255u);
    EXPECT_EQ(reader.Faults().ReplyDelayMs, 250u);
}

TEST_F(ReaderTest, SilentReaderAnswersNothingUntilCleared) {
    reader.SetFaults({.Silent = true});
    // A silent reader answers nothing, not even the field reset 0x22.
    EXPECT_TRUE(Ask(reader, 1, 0x00).empty());
    EXPECT_TRUE(Ask(reader, 2, 0x22).empty());
    reader.SetFaults({});
    EXPECT_EQ(Ask(reader, 3, 0x00).size(), 1u);
}

// The demo serves the reader from one thread while the window swaps cards on another.
TEST_F(ReaderTest, CardsCanBeSwappedWhileTheReaderServes) {
    std::atomic<bool> done{false};
    // The wallet thread lays, selects and takes cards in a loop while this thread sends 2000
    // selects. Each select must draw exactly one whole reply, either a 10-byte select answer or
    // status 7, and every request is recorded.
    std::thread wallet([&] {
        while (!done) {
            reader.LayCard(std::make_unique<UltralightC>());
            reader.WithCard([](SimulatedCard* card) {
                if (card != nullptr) (void)card->SelectAnswer();
            });
            (void)reader.TakeCard();
        }
    });
    int selected = 0, silent = 0;
    for (int i = 0; i < 2000; ++i) {
        const auto replies = Ask(reader, static_cast<uint8_t>(i), 0x45, {0x00});
        ASSERT_EQ(replies.size(), 1u);
        if (replies[0].Command == 0x45) {
            EXPECT_EQ(replies[0].Data.size(), 10u);
            ++selected;
        } else {
            EXPECT_EQ(replies[0].Data, Status(7));
            ++silent;
        }
    }
    done = true;
    wallet.join();
    EXPECT_EQ(reader.Requests().size(), 2000u);
}

}  // namespace
}  // namespace tessel::sim
