/*
 * Checks MakeSystemCard against simulated cards and the fixture's step log. On a blank card it
 * authenticates with the factory key, then writes the marker to block 4, the site key to block 44,
 * page 42, and block 4 again, leaving auth0 set to protect the card. Several cases end in failure
 * with one red message: cards that do not take the factory key, a wrong key text, a refused write,
 * a card taken away, no card, and a card of another type. The tests also check how far each card
 * was touched.
 */
#include "tests/personalisation/card_desk_fixture.h"

namespace tessel::test {
namespace {

class SystemCardTest : public CardDeskTest {};

// The two authentication steps as the step log records them; the expected sequences place them
// after kPrepare.
const std::vector<std::string> kAuthenticate = {"auth1", "auth2"};

TEST_F(SystemCardTest, AuthenticatesWithTheFactoryKeyBeforeItWrites) {
    sim::UltralightC card;
    Lay(card);
    EXPECT_EQ(MakeSystemCard(Desk()), Outcome::Success);
    EXPECT_EQ(Panel.Events, (std::vector<std::string>{Shown("Карта создана ", "MoneyGreen")}));
    // Expected order: preparation, authentication, block 4, block 44, page 42, then block 4 a
    // second time.
    EXPECT_EQ(Steps(),
              Then(Then(Then(Then(Then(kPrepare, kAuthenticate), WriteBlock(4)), WriteBlock(44)),
                        {"write 42"}),
                   WriteBlock(4)));
    EXPECT_EQ(PagesOf(card, 4), ToBlock(Settings.SystemMarker));
    EXPECT_EQ(PagesOf(card, 44), ImageOf(kSiteKey));
    EXPECT_EQ(card.Page(kAuth0Page), (std::array<uint8_t, 4>{0x10, 0, 0, 0}));
}

TEST_F(SystemCardTest, AnInitializationCardBecomesASystemCard) {
    sim::UltralightC card = InitializationCard(Settings);
    Lay(card);
    EXPECT_EQ(MakeSystemCard(Desk()), Outcome::Success);
    EXPECT_EQ(PagesOf(card, 44), ImageOf(kSiteKey));
    EXPECT_EQ(card.Page(kAuth0Page)[0], kAuth0Protected);
}

// Each of these cards fails authentication with the factory key, so its pages and its write count
// must be unchanged afterwards.
TEST_F(SystemCardTest, ACardWithoutTheFactoryKeyIsLeftExactlyAsItWas) {
    const std::vector<sim::UltralightC> cards = {
        WorkingCardOf(kSiteKey, 12, 34),
        ProgrammingCardOf(Settings, kSiteKey, LookUpOutputFormat("Wiegand-26")), [] {
            sim::UltralightC foreign;
            foreign.SetKey(kOtherKey);  // unprotected, but another key
            return foreign;
        }()};
    for (const auto& card : cards) {
        Panel.Events.clear();
        const auto before = AllPages(card);
        Lay(card);
        EXPECT_EQ(MakeSystemCard(Desk()), Outcome::Failure);
        EXPECT_EQ(Panel.Events,
                  (std::vector<std::string>{Shown("Не удалось пройти аутентификацию. ", "Red")}));
        EXPECT_EQ(AllPages(card), before);
        EXPECT_EQ(card.WriteCount(), 0u);
    }
}

// Rejected texts are empty, 30 digits, 35 characters, and one of exactly 32 characters, so length
// alone does not decide. Each must stop right after preparation.
TEST_F(SystemCardTest, KeyTextMustHaveExactly32DigitsAndNothingIsExchangedAfterPreparing) {
    for (const std::string& text : {std::string(), kSiteKeyText.substr(0, 30), kSiteKeyText + "ABC",
                                    std::string("0f1e2d3c4b5a69788796a5b4c3d2e1f0")}) {
        SCOPED_TRACE(text);
        Panel.Events.clear();
        Panel.Key = text;
        sim::UltralightC card;
        Lay(card);
        EXPECT_EQ(MakeSystemCard(Desk()), Outcome::Failure);
        EXPECT_EQ(Panel.Events,
                  (std::vector<std::string>{Shown("Не верная длинна ключа апликации ", "Red")}));
        EXPECT_EQ(Steps(), kPrepare);
    }
}

// RefusedWrite picks which write the fixture refuses; Message is the red text expected when that
// write fails.
struct WriteFailure {
    int RefusedWrite;
    std::string Message;
};

class SystemCardWriteFailureTest : public SystemCardTest,
                                   public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(SystemCardWriteFailureTest, EndsWithTheStepsMessageInRed) {
    const WriteFailure& c = GetParam();
    // Preparation plus authentication is the number of steps before the first write. With one
    // write per four-byte page, a 16-byte block takes four writes. So write 2 falls in block 4,
    // write 7 in block 44, write 9 on page 42, and write 13 in the second write of block 4.
    ForEachWriteFailure(static_cast<int>(kPrepare.size() + kAuthenticate.size()), c.RefusedWrite,
                        MakeSystemCard, [&](const sim::UltralightC&) {
                            EXPECT_EQ(Panel.Events,
                                      (std::vector<std::string>{Shown(c.Message, "Red")}));
                        });
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SystemCardWriteFailureTest,
    ::testing::Values(WriteFailure{2, "Не удалось произвести запись "},
                      WriteFailure{7, "Ошибка смены пароля "},
                      WriteFailure{9, "Не удалось защитить карту "},
                      WriteFailure{13, "Не удалось создать карту инициализации. "}),
    [](const auto& info) { return "Write" + std::to_string(info.param.RefusedWrite); });

TEST_F(SystemCardTest, CardTakenAwayDuringAuthenticationIsNotWritten) {
    sim::UltralightC card;
    Lay(card);
    // The card goes away after the first authentication step, so authentication fails and no write
    // is tried.
    TakeCardAfter(static_cast<int>(kPrepare.size()) + 1);
    EXPECT_EQ(MakeSystemCard(Desk()), Outcome::Failure);
    EXPECT_EQ(Panel.Events,
              (std::vector<std::string>{Shown("Не удалось пройти аутентификацию. ", "Red")}));
    EXPECT_EQ(card.WriteCount(), 0u);
}

TEST_F(SystemCardTest, NoCardOrAnotherTypeShowsOnlyThePreparationsMessage) {
    // With no card, only the preparation's failure is reported.
    EXPECT_EQ(MakeSystemCard(Desk()), Outcome::Failure);
    EXPECT_EQ(Panel.Outcomes(), (std::vector<std::string>{Shown("Неудача.Код ошибки 1.", "Red")}));
    Panel.Events.clear();
    // A card of another type is refused during preparation with its own message.
    LayClassicCard();
    EXPECT_EQ(MakeSystemCard(Desk()), Outcome::Failure);
    EXPECT_EQ(Panel.Events, (std::vector<std::string>{Shown("Не Ultralight C ", "Red")}));
}

}  // namespace
}  // namespace tessel::test
