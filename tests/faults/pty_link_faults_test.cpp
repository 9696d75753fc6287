// Link faults end to end: the reader library on a pseudo-terminal, in real time, against the
// simulated reader, making a working card while the reader or the line misbehaves at a chosen
// request. Each run must end (no hang), say what happened (the step's failure message, or
// success when the link recovered), and leave the card holding what it was really given.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/faults/desk_world.h"
#include "tests/faults/pty_world.h"

namespace tessel::test {
namespace {

constexpr std::string_view kCardMade = "Карта создана ";

// The requests of a clean working-card run and the page writes among them: 0-4 preparation,
// 5 read of page 4, 6-7 authentication, 8-11 record, 12-15 key, 16 AUTH0.
struct CleanRun {
    std::vector<std::string> Words;
    std::vector<PageWrite> Writes;
    Pages Before;
    Pages After;
};

// Run it before a test's own reader is connected: the in-process run resets the link's count
// of consecutive failures, which the whole program shares.
const CleanRun& WorkingCardRun() {
    static const CleanRun run = [] {
        DeskWorld world;
        sim::UltralightC card;
        CleanRun r;
        r.Before = AllPages(card);
        world.Lay(card);
        EXPECT_EQ(MakeWorkingCard(world.Desk()), Outcome::Success);
        r.Words = Words(world.reader.Requests());
        r.Writes = PageWrites(world.reader.Requests());
        r.After = AllPages(card);
        return r;
    }();
    return run;
}

struct LinkFault {
    const char* Name;
    size_t At;  // the request of the clean run before which the fault strikes
    std::function<void(PtyWorld&)> Strike;
    std::string_view Failure;  // empty: the link recovers and the card is made
};

void PrintTo(const LinkFault& fault, std::ostream* out) { *out << fault.Name; }

sim::ReaderFaults Faults(void (*set)(sim::ReaderFaults&)) {
    sim::ReaderFaults f;
    set(f);
    return f;
}

std::vector<LinkFault> LinkFaults() {
    return {
        // The card wrote the page; the request goes out again and the card writes it again.
        {"DroppedReplyToAWrite",
         9,
         [](PtyWorld& w) { w.reader.SetFaults(Faults([](auto& f) { f.DropReplies = 1; })); },
         {}},
        // The card is authenticated but the host never hears it; repeated, the second pass is
        // refused by the card, and no write follows.
        {"DroppedReplyToTheSecondPass", 7,
         [](PtyWorld& w) { w.reader.SetFaults(Faults([](auto& f) { f.DropReplies = 1; })); },
         "Не удалось пройти аутентификацию. "},
        {"CorruptedByte",
         12,
         [](PtyWorld& w) { w.reader.SetFaults(Faults([](auto& f) { f.CorruptReplies = 1; })); },
         {}},
        {"ReaderAsksForTheRequestAgain",
         5,
         [](PtyWorld& w) { w.reader.SetFaults(Faults([](auto& f) { f.ResendRequests = 1; })); },
         {}},
        {"LateReplyWithAnOldSequenceNumber",
         6,
         [](PtyWorld& w) { w.reader.SetFaults(Faults([](auto& f) { f.StaleReplies = 1; })); },
         {}},
        {"CardTakenAway", 10, [](PtyWorld& w) { w.reader.TakeCardAfter(0); },
         "Не удалось произвести запись "},
        {"PseudoTerminalClosed", 13, [](PtyWorld& w) { w.server.Stop(); }, "Ошибка смены пароля "},
    };
}

class LinkFaultOverPty : public ::testing::TestWithParam<LinkFault> {};

TEST_P(LinkFaultOverPty, EndsWithTheTruthAndTheCardAsWritten) {
    const LinkFault& fault = GetParam();
    const CleanRun& clean = WorkingCardRun();
    ASSERT_LT(fault.At, clean.Words.size());
    SCOPED_TRACE(std::string("fault before ") + clean.Words[fault.At]);

    PtyWorld world;
    ASSERT_TRUE(world.Connect());
    sim::UltralightC card;
    world.Lay(card);
    world.port.ArmAt(fault.At, [&] { fault.Strike(world); });

    const Outcome outcome = MakeWorkingCard(world.Desk());

    if (fault.Failure.empty()) {
        EXPECT_EQ(outcome, Outcome::Success);
        EXPECT_EQ(world.Panel.Outcomes(), std::vector<std::string>{Shown(kCardMade, "MoneyGreen")});
        EXPECT_EQ(AllPages(card), clean.After);
    } else {
        EXPECT_EQ(outcome, Outcome::Failure);
        EXPECT_EQ(world.Panel.Outcomes(), std::vector<std::string>{Shown(fault.Failure, "Red")});
        EXPECT_EQ(AllPages(card), AfterWrites(clean.Before, clean.Writes, fault.At));
    }
}

INSTANTIATE_TEST_SUITE_P(WorkingCard, LinkFaultOverPty, ::testing::ValuesIn(LinkFaults()),
                         [](const auto& info) { return std::string(info.param.Name); });

// Index of the first status equal to `text` at or after `from`; the size when there is none.
size_t Find(const std::vector<std::string>& statuses, std::string_view text, size_t from = 0) {
    return static_cast<size_t>(
        std::find(statuses.begin() + static_cast<std::ptrdiff_t>(from), statuses.end(), text) -
        statuses.begin());
}

TEST(ReaderOverPty, SilentMidOperationIsLostThenFoundAgain) {
    const CleanRun& clean = WorkingCardRun();
    PtyWorld world;
    ASSERT_TRUE(world.Connect());
    sim::UltralightC card;
    world.Lay(card);
    // Silent from the first record write on; back as soon as the program gives it up for lost.
    world.port.ArmAt(8, [&] {
        sim::ReaderFaults silent;
        silent.Silent = true;
        world.reader.SetFaults(silent);
    });
    world.view.OnStatus = [&](std::string_view text) {
        if (text == "Lost reader") world.reader.SetFaults({});
    };

    EXPECT_EQ(MakeWorkingCard(world.Desk()), Outcome::Failure);
    EXPECT_EQ(world.Panel.Outcomes(),
              std::vector<std::string>{Shown("Не удалось произвести запись ", "Red")});
    // A silent reader passed nothing to the card.
    EXPECT_EQ(AllPages(card), clean.Before);
    EXPECT_EQ(Find(world.view.Statuses, "Lost reader"), world.view.Statuses.size());

    // The next press: the link gives up on the silent reader within the preparation, searches,
    // finds it on the same device and carries on.
    world.Panel.Events.clear();
    world.view.Statuses.clear();
    EXPECT_EQ(MakeWorkingCard(world.Desk()), Outcome::Success);
    EXPECT_EQ(world.Panel.Outcomes(), std::vector<std::string>{Shown(kCardMade, "MoneyGreen")});
    const std::vector<std::string> reconnect = {
        "Lost reader", "Search reader at " + world.server.Path(), world.ReaderText()};
    EXPECT_EQ(world.view.Statuses, reconnect);
    EXPECT_EQ(AllPages(card), clean.After);
}

TEST(ReaderOverPty, GoneDeviceEndsInNoReaderWithoutHanging) {
    const CleanRun& clean = WorkingCardRun();
    PtyWorld world;
    ASSERT_TRUE(world.Connect());
    sim::UltralightC card;
    world.Lay(card);
    world.server.Stop();
    const size_t connected = world.view.Statuses.size();

    // The first press fails at the card's preparation: four failed commands in a row, the
    // reset and three selects, which the link still blames on the moment.
    EXPECT_EQ(IdentifyCard(world.Desk()), Outcome::Failure);
    EXPECT_EQ(world.Panel.Outcomes(),
              std::vector<std::string>{Shown("Неудача.Код ошибки 1.", "Red")});
    EXPECT_EQ(world.view.Statuses.size(), connected);
    EXPECT_TRUE(world.lib.PortOpen());

    // At the fifth the reader is given up; the search finds no device, and the press says
    // what every press without a reader says.
    world.Panel.Events.clear();
    EXPECT_EQ(MakeWorkingCard(world.Desk()), Outcome::Failure);
    EXPECT_EQ(world.Panel.Outcomes(),
              std::vector<std::string>{Shown("Неудача.Код ошибки 1.", "Red")});
    const size_t lost = Find(world.view.Statuses, "Lost reader", connected);
    ASSERT_LT(lost, world.view.Statuses.size());
    EXPECT_LT(Find(world.view.Statuses, "No reader", lost), world.view.Statuses.size());
    EXPECT_EQ(world.view.Statuses.back(), "No reader");
    EXPECT_FALSE(world.lib.PortOpen());
    EXPECT_EQ(AllPages(card), clean.Before);
}

}  // namespace
}  // namespace tessel::test
