// Cards lifted off the reader after each page write of every card-making operation and of the
// removal, in turn. Pressing the same button again must end with exactly the pages of an
// uninterrupted run; the removal must bring every such card back to the chip maker's state;
// and identification must never take a half-made card for the finished one.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "personalisation/card_key_identity.h"
#include "tests/personalisation/card_desk_fixture.h"

namespace tessel::test {
namespace {

using Operation = Outcome (*)(const CardDesk&);
using Pages = std::vector<std::array<uint8_t, 4>>;

struct Interruption {
    const char* Name;
    Operation Run;
    sim::UltralightC (*Card)(const Installation&);
};

void PrintTo(const Interruption& row, std::ostream* out) { *out << row.Name; }

sim::UltralightC Empty(const Installation&) { return sim::UltralightC{}; }
sim::UltralightC Programming(const Installation& s) {
    return ProgrammingCardOf(s, kSiteKey, LookUpOutputFormat("Wiegand-26"));
}
sim::UltralightC System(const Installation& s) { return SystemCardOf(s, kSiteKey); }
sim::UltralightC Working(const Installation&) { return WorkingCardOf(kSiteKey, 4242, 17); }

// A card that answers to the factory key and protects nothing is, for the removal, an empty
// card (refused and left as it is, whatever stray pages a make stopped early left on it).
bool OpenWithFactoryKey(const Pages& pages) {
    Block key{};
    for (int i = 0; i < 4; ++i) std::copy_n(pages[kKeyPage + i].begin(), 4, key.begin() + 4 * i);
    return std::equal(key.begin(), key.end(), kFactoryKeyPageImage) &&
           pages[kAuth0Page][0] == kAuth0Open;
}

class InterruptedCardTest : public CardDeskTest,
                            public ::testing::WithParamInterface<Interruption> {
  protected:
    std::string Identify(const sim::UltralightC& card) {
        Panel.Events.clear();
        Lay(card);
        (void)IdentifyCard(Desk());
        const auto shown = Panel.Outcomes();
        return shown.empty() ? "" : shown.back();
    }
    Outcome Press(Operation operation, const sim::UltralightC& card) {
        Panel.Events.clear();
        Lay(card);
        return operation(Desk());
    }
};

TEST_P(InterruptedCardTest, PressingAgainFinishesAndRemovalUndoesEveryState) {
    const Interruption& row = GetParam();
    Panel.Facility = "4242";
    Panel.Number = 17;

    const sim::UltralightC clean = row.Card(Settings);
    ASSERT_EQ(Press(row.Run, clean), Outcome::Success);
    const Pages finished = AllPages(clean);
    const auto writes = static_cast<int>(clean.WriteCount());
    const std::string finishedMessage = Identify(clean);
    const Pages factory = AllPages(sim::UltralightC{});

    for (int n = 1; n < writes; ++n) {
        SCOPED_TRACE("lifted after write " + std::to_string(n) + " of " + std::to_string(writes));
        const sim::UltralightC card = row.Card(Settings);
        Lay(card);
        TakeCardAfterWrites(n);
        EXPECT_EQ(row.Run(Desk()), Outcome::Failure);
        ASSERT_EQ(card.WriteCount(), static_cast<size_t>(n));
        const Pages interrupted = AllPages(card);

        // A card already back to the factory key with nothing protected and no whole marker
        // (a removal stopped while clearing a marker, a make stopped before its key) is an empty
        // card with stray pages: the removal refuses it, as it refuses every empty card.
        Block marker{};
        for (int i = 0; i < 4; ++i)
            std::copy_n(interrupted[kMarkerPage + i].begin(), 4, marker.begin() + 4 * i);
        const bool empty = OpenWithFactoryKey(interrupted) &&
                           !std::equal(marker.begin(), marker.end(), Settings.SystemMarker);
        if (row.Run == RemoveCard && empty) {
            EXPECT_EQ(Identify(CopyOf(card)), Shown("Пустая карта", "MoneyGreen"));
            const sim::UltralightC again = CopyOf(card);
            EXPECT_EQ(Press(RemoveCard, again), Outcome::Failure);
            EXPECT_EQ(AllPages(again), interrupted);
            continue;
        }

        // Writes that only repeat what the card holds leave a finished card behind.
        if (interrupted != finished) {
            EXPECT_NE(Identify(CopyOf(card)), finishedMessage);
        }

        const sim::UltralightC again = CopyOf(card);
        const Outcome outcome = Press(row.Run, again);
        if (interrupted != finished) {
            EXPECT_EQ(outcome, Outcome::Success) << ::testing::PrintToString(Panel.Events);
        }
        EXPECT_EQ(AllPages(again), finished);

        const sim::UltralightC removed = CopyOf(card);
        if (empty) {
            EXPECT_EQ(Press(RemoveCard, removed), Outcome::Failure);
            EXPECT_EQ(AllPages(removed), interrupted);
            continue;
        }
        EXPECT_EQ(Press(RemoveCard, removed), Outcome::Success)
            << ::testing::PrintToString(Panel.Events);
        // A system card stopped before its AUTH0 carries the marker on an open card: the first
        // press removes it as the initialization card it reads as, the second undoes its key.
        if (AllPages(removed) != factory) {
            EXPECT_EQ(Press(RemoveCard, removed), Outcome::Success)
                << ::testing::PrintToString(Panel.Events);
        }
        EXPECT_EQ(AllPages(removed), factory);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryOperation, InterruptedCardTest,
    ::testing::Values(Interruption{"Initialization", MakeInitializationCard, Empty},
                      Interruption{"Programming", MakeProgrammingCard, Empty},
                      Interruption{"System", MakeSystemCard, Empty},
                      Interruption{"Working", MakeWorkingCard, Empty},
                      Interruption{"RemoveProgramming", RemoveCard, Programming},
                      Interruption{"RemoveSystem", RemoveCard, System},
                      Interruption{"RemoveWorking", RemoveCard, Working}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tessel::test

namespace tessel::test {
namespace {

using MustNotFinishTest = CardDeskTest;

// Finishing never overwrites a finished card of this site, a card of another site, a card
// whose key is none of the mixes, nor a mixed card whose AUTH0 still protects it (a removal
// stopped part way): each is refused as before, untouched.
TEST_F(MustNotFinishTest, MakingLeavesEveryCardThatIsNotHalfMadeUntouched) {
    Key stranger = kSiteKey;
    stranger[3] ^= 0x5A;
    const struct {
        const char* Name;
        sim::UltralightC Card;
        bool MarkerOn = false;  // the working card stops at the marker, before any key
    } cards[] = {
        {"finished working card", WorkingCardOf(kSiteKey, 1, 2)},
        {"finished system card", SystemCardOf(Settings, kSiteKey), true},
        {"another site's card", WorkingCardOf(kOtherKey, 1, 2)},
        {"another site's unprotected card",
         MixedCard(sim::UltralightC(), kOtherKey, 0b1111, kAuth0Open)},
        {"a key none of the mixes", MixedCard(sim::UltralightC(), stranger, 0b1111, kAuth0Open)},
        {"removal stopped in the key",
         MixedCard(WorkingCardOf(kSiteKey, 1, 2), kSiteKey, 0b1100, kAuth0Protected)},
    };
    for (const auto& row : cards) {
        for (const auto operation : {MakeSystemCard, MakeWorkingCard}) {
            if (row.MarkerOn && operation == MakeWorkingCard) continue;
            SCOPED_TRACE(row.Name);
            const sim::UltralightC card = CopyOf(row.Card);
            const auto before = AllPages(card);
            Panel.Events.clear();
            Lay(card);
            EXPECT_EQ(operation(Desk()), Outcome::Failure);
            EXPECT_EQ(
                Panel.Outcomes(),
                (std::vector<std::string>{Shown("Не удалось пройти аутентификацию. ", "Red")}));
            EXPECT_EQ(card.WriteCount(), 0u);
            EXPECT_EQ(AllPages(card), before);
        }
    }
}

using UnfinishedIdentificationTest = CardDeskTest;

// Every key of the system on an open card, whole or mixed with the factory key in any
// page-by-page state, is reported unfinished; the factory key in the box is no such key.
TEST_F(UnfinishedIdentificationTest, AnOpenCardWithAKeyOfTheSystemIsNotDone) {
    const Key systemKey = ToKey(Settings.SystemKey);
    for (const auto& key : {systemKey, kSiteKey}) {
        for (const uint8_t pages : {0b0001, 0b0011, 0b0111, 0b1111, 0b1110, 0b1100, 0b1000}) {
            SCOPED_TRACE(std::to_string(pages));
            Panel.Events.clear();
            Lay(MixedCard(sim::UltralightC(), key, pages, kAuth0Open));
            EXPECT_EQ(IdentifyCard(Desk()), Outcome::Failure);
            EXPECT_EQ(Panel.Outcomes(),
                      (std::vector<std::string>{Shown("Карта не дописана ", "Red")}));
        }
    }
    Panel.Events.clear();
    Panel.Key = kFactoryKeyText;
    Lay(sim::UltralightC{});
    EXPECT_EQ(IdentifyCard(Desk()), Outcome::Success);
    EXPECT_EQ(Panel.Outcomes(),
              (std::vector<std::string>{Shown("Рабочая карта 0.0", "MoneyGreen")}));
}

TEST(CardKeyIdentityTest, NamesWholeKeysAndMixesWithTheirNewPagesNeverAByte) {
    const Installation settings = DefaultInstallation();
    uint8_t given[16];
    std::memcpy(given, kSiteKey.data(), 16);
    const struct {
        Key K;
        uint8_t Pages;
        CardKeyIdentity Expected;
        const char* Text;
    } rows[] = {
        {ToKey(kFactoryKey), 0b1111, {KeyName::Factory}, "key: factory"},
        {ToKey(settings.SystemKey), 0b1111, {KeyName::SystemKey}, "key: SystemKey"},
        {kSiteKey, 0b1111, {KeyName::Given}, "key: given"},
        {kSiteKey,
         0b0011,
         {KeyName::Given, 0b0011},
         "key: mixed, pages 44-45 given, the others factory"},
        {ToKey(settings.SystemKey),
         0b0001,
         {KeyName::SystemKey, 0b0001},
         "key: mixed, page 44 SystemKey, the others factory"},
        {kSiteKey,
         0b1101,
         {KeyName::Given, 0b1101},
         "key: mixed, pages 44, 46-47 given, the others factory"},
        {kOtherKey, 0b0011, {KeyName::None}, "key: unknown"},
    };
    for (const auto& row : rows) {
        const sim::UltralightC card = MixedCard(sim::UltralightC(), row.K, row.Pages, kAuth0Open);
        uint8_t image[16];
        const Block pages = PagesOf(card, kKeyPage);
        std::memcpy(image, pages.data(), 16);
        const CardKeyIdentity identity = KeyOfPageImage(image, settings.SystemKey, given);
        EXPECT_EQ(identity, row.Expected) << row.Text;
        EXPECT_EQ(DescribeCardKey(identity), row.Text);
    }
}

}  // namespace
}  // namespace tessel::test
