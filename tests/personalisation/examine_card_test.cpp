#include "personalisation/examine_card.h"

#include <algorithm>
#include <functional>

#include "card/prepare_card.h"
#include "tests/personalisation/card_desk_fixture.h"

namespace tessel::test {
namespace {

// A working card lifted away after the first two of its four key pages were written: the
// record is there, pages 44-45 hold the site key's image, 46-47 still the factory key's, and
// AUTH0 protects nothing yet.
sim::UltralightC InterruptedWorkingCard() {
    sim::UltralightC card;
    WorkingRecord record;
    record.FacilityCode = 5;
    record.CardNumber = 77;
    uint8_t bytes[16];
    record.Encode(bytes);
    SetPages(card, kWorkingRecordPage, bytes);
    const Block image = ImageOf(kSiteKey);
    for (int i = 0; i < 2; ++i)
        card.SetPage(static_cast<uint8_t>(kKeyPage + i),
                     {image[4 * i], image[4 * i + 1], image[4 * i + 2], image[4 * i + 3]});
    return card;
}

std::string Field(const std::vector<DecodedLine>& lines, std::string_view name) {
    const auto found = std::find_if(lines.begin(), lines.end(),
                                    [name](const DecodedLine& l) { return l.Name == name; });
    return found == lines.end() ? "(absent)" : found->Text;
}

class InspectCardTest : public CardDeskTest {
  protected:
    // Steps that write to the card; an inspection must have none.
    [[nodiscard]] std::vector<std::string> Writes() const {
        std::vector<std::string> writes;
        for (const std::string& step : Steps())
            if (step.rfind("write", 0) == 0) writes.push_back(step);
        return writes;
    }
    [[nodiscard]] int Authentications() const {
        const std::vector<std::string> steps = Steps();
        return static_cast<int>(std::count(steps.begin(), steps.end(), "auth1"));
    }
};

// Every kind of card against the simulated reader: what the inspection says of it, and that it
// says it without a single write.
TEST_F(InspectCardTest, EachKindOfCardIsReportedWithoutAWrite) {
    struct Case {
        const char* Name;
        std::function<void()> Card;
        std::string Chip;
        std::string Uid;
        std::string Kind;
        std::string Key;
        std::string Auth0;
        std::string Facility = "(absent)";
        std::string Number = "(absent)";
        std::string Format = "(absent)";
    };
    const std::string open = "0x30: no page needs the key";
    const std::string guarded = "0x10: pages 16 and up need the key for writing and reading";
    const std::string ulc = "MIFARE Ultralight C";
    const std::string uid = "04112233445566";
    const auto lay = [this](sim::UltralightC card) { return [this, card] { Lay(card); }; };
    const Case cases[] = {
        {"empty", lay(sim::UltralightC()), ulc, uid, "empty card", "factory", open},
        {"initialization", lay(InitializationCard(Settings)), ulc, uid, "initialization card",
         "factory", open},
        {"programming",
         lay(ProgrammingCardOf(Settings, kSiteKey, LookUpOutputFormat("Wiegand-42"))), ulc, uid,
         "programming card", "SystemKey", guarded, "(absent)", "(absent)", "Wiegand-42"},
        {"system", lay(SystemCardOf(Settings, kSiteKey)), ulc, uid, "system card", "given",
         guarded},
        {"working", lay(WorkingCardOf(kSiteKey, 281474976710655, 65535)), ulc, uid, "working card",
         "given", guarded, "281474976710655", "65535"},
        {"another site's card", lay(WorkingCardOf(kOtherKey, 1, 2)), ulc, uid, "foreign card",
         "unknown", "unknown (needs the card's key)"},
        // Identification names it; the key tells which of its key pages were written.
        {"interrupted working card", lay(InterruptedWorkingCard()), ulc, uid,
         "card left part way by an interrupted write",
         "mixed, pages 44-45 given, the others factory", open, "(absent)", "(absent)"},
        {"classic", [this] { LayClassicCard(); }, "MIFARE Classic 1K", "A1B2C3D4",
         "not an Ultralight C", "(absent)", "(absent)"},
        {"ev1", [this] { LayUltralightEv1(); }, "MIFARE Ultralight EV1 (MF0UL11)", "04E1527A3C4880",
         "not an Ultralight C", "(absent)", "(absent)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Card();
        CardInspection inspection;
        ASSERT_EQ(InspectCard(Desk(), inspection), Outcome::Success);
        const std::vector<DecodedLine> lines = InspectionLines(inspection);
        EXPECT_EQ(Field(lines, "chip"), c.Chip);
        EXPECT_EQ(Field(lines, "uid"), c.Uid);
        EXPECT_EQ(Field(lines, "kind"), c.Kind);
        EXPECT_EQ(Field(lines, "key"), c.Key);
        EXPECT_EQ(Field(lines, "auth0"), c.Auth0);
        EXPECT_EQ(Field(lines, "facility"), c.Facility);
        EXPECT_EQ(Field(lines, "number"), c.Number);
        EXPECT_EQ(Field(lines, "format"), c.Format);
        EXPECT_EQ(Writes(), std::vector<std::string>{});
        for (const DecodedLine& line : lines)
            EXPECT_EQ(line.Text.find(kSiteKeyText), std::string::npos) << line.Name;
        ClearSteps();
    }
}

TEST_F(InspectCardTest, AWorkingCardInFull) {
    const sim::UltralightC card = WorkingCardOf(kSiteKey, 258, 1043);
    Lay(card);
    CardInspection inspection;
    ASSERT_EQ(InspectCard(Desk(), inspection), Outcome::Success);
    std::vector<std::string> shown;
    for (const DecodedLine& line : InspectionLines(inspection))
        shown.push_back(std::string(line.Name) + ": " + line.Text);
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "chip: MIFARE Ultralight C",
                         "uid: 04112233445566",
                         "kind: working card",
                         "facility: 258",
                         "number: 1043",
                         "key: given",
                         "otp: 00 00 00 00: no bit set",
                         "lock: none",
                         "counter: 0 (never set)",
                         "auth0: 0x10: pages 16 and up need the key for writing and reading",
                         "auth1: 0x00: the key guards reading and writing",
                     }));
    // The panel shows what identification shows.
    EXPECT_EQ(Panel.Outcomes().back(), Shown("Рабочая карта 258.1043", "MoneyGreen"));
    EXPECT_EQ(Panel.Facility, "0");  // identification's fields stay the inspection's own
    EXPECT_EQ(card.WriteCount(), 0u);
}

// The keys are those identification tries, in its order: the SystemKey, the key given, the
// factory key, then the mixes of the first two with the factory key that one page-by-page write
// leaves (six each), and no others.
TEST_F(InspectCardTest, TriesIdentificationsKeysAndNoOthers) {
    Lay(WorkingCardOf(kOtherKey, 1, 2));
    CardInspection inspection;
    ASSERT_EQ(InspectCard(Desk(), inspection), Outcome::Success);
    // Identification: SystemKey and key given; then the search: 3 whole keys and 12 mixes.
    EXPECT_EQ(Authentications(), 2 + 3 + 2 * 6);
    EXPECT_EQ(inspection.Key, CardKeyIdentity{KeyName::None});

    // A card of the system stops the search at its key, which then reads the card.
    ClearSteps();
    Lay(SystemCardOf(Settings, kSiteKey));
    ASSERT_EQ(InspectCard(Desk(), inspection), Outcome::Success);
    // Identification: SystemKey, key given; search: the same two.
    EXPECT_EQ(Authentications(), 2 + 2);

    // A removal stopped part way, the card still protected: the factory key's pages over the
    // SystemKey's are found by the mixes, as identification would try them.
    ClearSteps();
    Lay(MixedCard(ProgrammingCardOf(Settings, kSiteKey, LookUpOutputFormat("Wiegand-26")),
                  ToKey(Settings.SystemKey), 0b1100, kAuth0Protected));
    ASSERT_EQ(InspectCard(Desk(), inspection), Outcome::Success);
    EXPECT_EQ(inspection.Key, (CardKeyIdentity{KeyName::SystemKey, 0b1100}));
    EXPECT_EQ(Writes(), std::vector<std::string>{});
}

TEST_F(InspectCardTest, LockBitsCounterAndOtpComeFromTheCard) {
    sim::UltralightC card;
    card.SetPage(2, {0xBF, 0x48, 0xF0, 0x00});
    card.SetPage(3, {0x01, 0x00, 0x00, 0x00});
    card.SetPage(40, {0x02, 0x00, 0x00, 0x00});
    card.SetPage(41, {0x07, 0x00, 0x00, 0x00});
    card.SetPage(43, {0x01, 0x00, 0x00, 0x00});
    Lay(card);
    CardInspection inspection;
    ASSERT_EQ(InspectCard(Desk(), inspection), Outcome::Success);
    const std::vector<DecodedLine> lines = InspectionLines(inspection);
    EXPECT_EQ(Field(lines, "lock"), "read-only: pages 4-7, 16-19");
    EXPECT_EQ(Field(lines, "counter"), "7");
    EXPECT_EQ(Field(lines, "otp"), "01 00 00 00: 1 of 32 one-time bits set");
    EXPECT_EQ(Field(lines, "auth1"), "0x01: the key guards writing only");
}

TEST_F(InspectCardTest, NoCardIsAFailureWithThePreparationsMessage) {
    CardInspection inspection;
    EXPECT_EQ(InspectCard(Desk(), inspection), Outcome::Failure);
    EXPECT_EQ(Panel.Outcomes(), std::vector<std::string>{Shown("Неудача.Код ошибки 1.", "Red")});
    EXPECT_EQ(Writes(), std::vector<std::string>{});
}

TEST_F(InspectCardTest, ACardTakenAwayMidwayEndsTheInspection) {
    // Away during the key search, after identification has finished with it.
    for (const int exchanges : {3, 12, 40}) {
        SCOPED_TRACE(exchanges);
        Panel.Events.clear();
        Lay(WorkingCardOf(kOtherKey, 1, 2));
        TakeCardAfter(exchanges);
        CardInspection inspection;
        EXPECT_EQ(InspectCard(Desk(), inspection), Outcome::Failure);
        ASSERT_FALSE(Panel.Outcomes().empty());
        EXPECT_EQ(Panel.Outcomes().back(), Shown("Неудача.Код ошибки 1.", "Red"));
    }
}

}  // namespace
}  // namespace tessel::test
