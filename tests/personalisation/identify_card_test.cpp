/*
 * Checks that IdentifyCard only reads a card and reports what kind it is. The parameterised table
 * lays one card per row, puts the row's key text in the panel and checks four things: the outcome,
 * the exact panel events, that every page is unchanged, and that no reader step began a write. The
 * plain tests cover the rest: the order of reader steps on an empty card, an initialization card
 * found with reads alone, a refused record read, a card lifted mid-run and no card at all.
 */
#include "tests/personalisation/card_desk_fixture.h"

namespace tessel::test {
namespace {

// Adds nothing to CardDeskTest; IdentifyKindTest derives from it so that plain and table tests
// share one fixture.
class IdentifyCardTest : public CardDeskTest {};

// One table row: Make builds the card from the fixture's installation settings, KeyText goes into
// the panel's key box, and Events and Result are exactly what IdentifyCard must leave behind.
struct KindCase {
    std::string Name;
    std::function<sim::UltralightC(const Installation&)> Make;
    std::string KeyText;
    std::vector<std::string> Events;
    Outcome Result;
};

class IdentifyKindTest : public IdentifyCardTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(IdentifyKindTest, ReportsTheKindAndNeverWrites) {
    const KindCase& c = GetParam();
    sim::UltralightC card = c.Make(Settings);
    // Snapshot of every page before identification; the comparison after the call proves the card
    // came back unchanged.
    const auto before = AllPages(card);
    Lay(card);
    Panel.Key = c.KeyText;
    // Facility and number are preset so that each row starts from the same non-empty panel state.
    Panel.Facility = "99";
    Panel.Number = 99;
    EXPECT_EQ(IdentifyCard(Desk()), c.Result);
    EXPECT_EQ(Panel.Events, c.Events);
    EXPECT_EQ(AllPages(card), before);
    // rfind with start position 0 can only match at the start, so it returns 0 exactly when a step
    // begins with "write"; npos therefore means the step is not a write.
    for (const auto& step : Steps()) EXPECT_EQ(step.rfind("write", 0), std::string::npos);
}

// A fresh simulated card with nothing written; the table uses it both with the site key and with
// the factory key in the box.
sim::UltralightC Empty(const Installation&) { return sim::UltralightC(); }

// Each row is named after its Name field. Beyond one row per card kind, the table covers three
// more cases. The largest facility (2^48−1) and number (2^16−1) must come back in full. Cards
// keyed for another site must be reported as not from the system. A key text that is longer or in
// lowercase letters tests how the box is read.
INSTANTIATE_TEST_SUITE_P(
    Kinds, IdentifyKindTest,
    ::testing::Values(
        KindCase{
            "Empty", Empty, kSiteKeyText, {Shown("Пустая карта", "MoneyGreen")}, Outcome::Success},
        KindCase{"Initialization",
                 InitializationCard,
                 kSiteKeyText,
                 {Shown("Карта Инициализации", "MoneyGreen")},
                 Outcome::Success},
        KindCase{"Programming",
                 [](const Installation& s) {
                     // The programming card carries an output format looked up by name, here
                     // Wiegand-26.
                     return ProgrammingCardOf(s, kSiteKey, LookUpOutputFormat("Wiegand-26"));
                 },
                 kSiteKeyText,
                 {Shown("Карта программирования", "MoneyGreen")},
                 Outcome::Success},
        KindCase{"System",
                 [](const Installation& s) { return SystemCardOf(s, kSiteKey); },
                 kSiteKeyText,
                 {Shown("Системная Карта", "MoneyGreen")},
                 Outcome::Success},
        KindCase{"Working",
                 [](const Installation&) { return WorkingCardOf(kSiteKey, 1, 2); },
                 kSiteKeyText,
                 {"facility: 1", "number: 2", Shown("Рабочая карта 1.2", "MoneyGreen")},
                 Outcome::Success},
        KindCase{
            "WorkingLargest",
            [](const Installation&) { return WorkingCardOf(kSiteKey, 281474976710655u, 65535); },
            kSiteKeyText,
            {"facility: 281474976710655", "number: 65535",
             Shown("Рабочая карта 281474976710655.65535", "MoneyGreen")},
            Outcome::Success},
        KindCase{"WorkingOfAnotherSite",
                 [](const Installation&) { return WorkingCardOf(kOtherKey, 1, 2); },
                 kSiteKeyText,
                 {Shown("карта не из системы ", "Red")},
                 Outcome::Failure},
        KindCase{"UnprotectedWithAnotherKeyAndAuth0",
                 [](const Installation&) {
                     // Builds a card keyed with another site's key and its AUTH0 page set, with
                     // nothing else written; identification must call it not from the system and
                     // fail.
                     sim::UltralightC card;
                     card.SetKey(kOtherKey);
                     card.SetPage(kAuth0Page, {0x30, 0x00, 0x01, 0x00});
                     return card;
                 },
                 kSiteKeyText,
                 {Shown("карта не из системы ", "Red")},
                 Outcome::Failure},
        // The factory key in the key box opens an empty card as a working card.
        KindCase{"EmptyWithFactoryKeyInTheBox",
                 Empty,
                 kFactoryKeyText,
                 {"facility: 0", "number: 0", Shown("Рабочая карта 0.0", "MoneyGreen")},
                 Outcome::Success},
        // Identification ignores the digit count: 35 digits try the first 32.
        KindCase{"KeyTextOf35Digits",
                 [](const Installation&) { return WorkingCardOf(kSiteKey, 3, 4); },
                 kSiteKeyText + "ABC",
                 {"facility: 3", "number: 4", Shown("Рабочая карта 3.4", "MoneyGreen")},
                 Outcome::Success},
        KindCase{"LowercaseKeyText",
                 [](const Installation&) { return WorkingCardOf(kSiteKey, 3, 4); },
                 "0f1e2d3c4b5a69788796a5b4c3d2e1f0",
                 {Shown("карта не из системы ", "Red")},
                 Outcome::Failure}),
    [](const auto& info) { return info.param.Name; });

// 30 hex digits give only 15 bytes, so the 16th byte is tried as zero. The card is keyed with
// kSiteKey whose byte 15 is set to 0x00, so the shortened text still opens it as working card
// 10.20.
TEST_F(IdentifyCardTest, AShortKeyTextIsTriedWithZerosForTheMissingBytes) {
    Key key = kSiteKey;
    key[15] = 0x00;
    Lay(WorkingCardOf(key, 10, 20));
    Panel.Key = kSiteKeyText.substr(0, 30);
    EXPECT_EQ(IdentifyCard(Desk()), Outcome::Success);
    EXPECT_EQ(Panel.Outcomes(),
              (std::vector<std::string>{Shown("Рабочая карта 10.20", "MoneyGreen")}));
}

// An open page 42 alone no longer makes a card empty: the factory key must open it too, so
// that a card whose key write stopped part way is not shown as empty.
TEST_F(IdentifyCardTest, TestsRunInOrderWithAFreshPreparationBeforeEachKey) {
    // An empty card with the fixture's default key text; the expected trace shows each test of the
    // card preceded by a fresh kPrepare.
    Lay(sim::UltralightC());
    EXPECT_EQ(IdentifyCard(Desk()), Outcome::Success);
    // Expected trace, step by step: each block is preceded by kPrepare. The blocks are a read of
    // page 4, an authentication, another authentication, a read of page 42, and a final
    // authentication. Only after that final step is the card declared empty.
    EXPECT_EQ(Steps(),
              Then(Then(Then(Then(Then(Then(kPrepare, {"read 4"}), kPrepare), {"auth1", "auth2"}),
                             kPrepare),
                        {"auth1", "auth2"}),
                   Then(Then(kPrepare, {"read 42"}), Then(kPrepare, {"auth1", "auth2"}))));
}

// An initialization card is found from the reads of pages 4 and 36 alone, with no authentication
// step.
TEST_F(IdentifyCardTest, AnInitializationCardIsFoundWithoutAnyKey) {
    Lay(InitializationCard(Settings));
    EXPECT_EQ(IdentifyCard(Desk()), Outcome::Success);
    EXPECT_EQ(Steps(), Then(kPrepare, {"read 4", "read 36"}));
}

// The working card authenticates, but the read of its record page is refused; this must end as a
// read error, not as another card kind.
TEST_F(IdentifyCardTest, AWorkingCardWhoseRecordCannotBeReadIsAReadError) {
    FaultyCard card(WorkingCardOf(kSiteKey, 1, 2));
    card.RefusedReads = {kWorkingRecordPage};
    Lay(card);
    EXPECT_EQ(IdentifyCard(Desk()), Outcome::Failure);
    EXPECT_EQ(Panel.Events, (std::vector<std::string>{Shown("Ошибка чтения ", "Red")}));
}

// The card disappears one step after the preparation. The only outcome shown is the preparation
// failure message, and the facility and number fields keep 5 and 6.
TEST_F(IdentifyCardTest, CardTakenAwayMidwayEndsWithThePreparationsMessage) {
    Lay(WorkingCardOf(kSiteKey, 1, 2));
    TakeCardAfter(static_cast<int>(kPrepare.size()) + 1);
    Panel.Facility = "5";
    Panel.Number = 6;
    EXPECT_EQ(IdentifyCard(Desk()), Outcome::Failure);
    EXPECT_EQ(Panel.Outcomes(), (std::vector<std::string>{Shown("Неудача.Код ошибки 1.", "Red")}));
    EXPECT_EQ(Panel.Facility, "5");
    EXPECT_EQ(Panel.Number, 6);
}

// No card is laid; the panel gets a note that there is no card, followed by the failure message.
TEST_F(IdentifyCardTest, NoCardLeavesTheFieldsAlone) {
    Panel.Facility = "5";
    EXPECT_EQ(IdentifyCard(Desk()), Outcome::Failure);
    EXPECT_EQ(Panel.Events, (std::vector<std::string>{"note: Нет карты ",
                                                      Shown("Неудача.Код ошибки 1.", "Red")}));
}

}  // namespace
}  // namespace tessel::test
