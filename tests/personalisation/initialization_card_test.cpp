/*
 * Checks that MakeInitializationCard writes the system marker block at page 4 and nothing else. On
 * an empty card, AUTH0 stays open and the factory key image stays at page 44. On a protected
 * working card, only pages 4–7 change. With no card, a card of another type, or a write that is
 * refused or cut off, it fails with its own message.
 */
#include "tests/personalisation/card_desk_fixture.h"

namespace tessel::test {
namespace {

class InitializationCardTest : public CardDeskTest {};

TEST_F(InitializationCardTest, WritesOnlyTheMarkerOnAnEmptyCard) {
    sim::UltralightC card;
    Lay(card);
    EXPECT_EQ(MakeInitializationCard(Desk()), Outcome::Success);
    EXPECT_EQ(Panel.Events, (std::vector<std::string>{Shown("Ok.", "MoneyGreen")}));
    // The only reader steps after kPrepare are the writes of one block at page 4.
    EXPECT_EQ(Steps(), Then(kPrepare, WriteBlock(4)));
    EXPECT_EQ(PagesOf(card, 4), ToBlock(Settings.SystemMarker));
    EXPECT_EQ(card.Page(kAuth0Page)[0], kAuth0Open);
    EXPECT_EQ(PagesOf(card, 44), ToBlock(kFactoryKeyPageImage));
}

TEST_F(InitializationCardTest, OverwritesTheMarkerPagesOfAProtectedCardAndNothingElse) {
    sim::UltralightC card = WorkingCardOf(kSiteKey, 77, 5);
    auto before = AllPages(card);
    Lay(card);
    EXPECT_EQ(MakeInitializationCard(Desk()), Outcome::Success);
    // The 16-byte marker is split into four 4-byte pages: page 4+i gets bytes 4i to 4i+3, so page
    // 6 holds bytes 8–11. Every other page must match the snapshot.
    for (int i = 0; i < 4; ++i) {
        before[4 + i] = {Settings.SystemMarker[4 * i], Settings.SystemMarker[4 * i + 1],
                         Settings.SystemMarker[4 * i + 2], Settings.SystemMarker[4 * i + 3]};
    }
    EXPECT_EQ(AllPages(card), before);
}

TEST_F(InitializationCardTest, NoCardShowsOnlyThePreparationsMessage) {
    EXPECT_EQ(MakeInitializationCard(Desk()), Outcome::Failure);
    EXPECT_EQ(Panel.Events, (std::vector<std::string>{"note: Нет карты ",
                                                      Shown("Неудача.Код ошибки 1.", "Red")}));
    // Same prefix test as elsewhere: rfind("write", 0) is npos unless the step starts with
    // "write", so no write was even attempted.
    for (const auto& step : Steps()) EXPECT_EQ(step.rfind("write", 0), std::string::npos);
}

TEST_F(InitializationCardTest, ACardOfAnotherTypeIsNotWritten) {
    // A card that is not an Ultralight C is refused before anything is written.
    LayClassicCard();
    EXPECT_EQ(MakeInitializationCard(Desk()), Outcome::Failure);
    EXPECT_EQ(Panel.Events, (std::vector<std::string>{Shown("Не Ultralight C ", "Red")}));
}

TEST_F(InitializationCardTest, ARefusedOrInterruptedWriteIsAFailure) {
    // The same expectations are run twice: once with the write refused by a FaultyCard, once with
    // a plain card lifted two steps after kPrepare. Events are cleared each pass so that each pass
    // is judged on its own messages.
    for (const bool takenAway : {false, true}) {
        SCOPED_TRACE(takenAway ? "card taken away" : "write refused");
        Panel.Events.clear();
        sim::UltralightC card;
        FaultyCard faulty(card);
        faulty.RefusedWrites = {3};
        if (takenAway) {
            Lay(card);
            TakeCardAfter(static_cast<int>(kPrepare.size()) + 2);
        } else {
            Lay(faulty);
        }
        EXPECT_EQ(MakeInitializationCard(Desk()), Outcome::Failure);
        EXPECT_EQ(
            Panel.Events,
            (std::vector<std::string>{Shown("Не удалось создать карту инициализации. ", "Red")}));
        // The marker block must not have landed at page 4 after the failed make.
        EXPECT_NE(PagesOf(card, 4), ToBlock(Settings.SystemMarker));
    }
}

}  // namespace
}  // namespace tessel::test
