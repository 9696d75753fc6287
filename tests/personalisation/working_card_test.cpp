/*
 * Checks MakeWorkingCard against simulated cards and the fixture's step log. After preparation it
 * reads page 4 to refuse an initialization card and authenticates with the factory key. It then
 * writes the facility and number record to block 36, the site key to block 44, and page 42. The
 * facility text is parsed before any card exchange: a non-integer throws ConversionError, and a
 * negative value or one of 2^48 or more is refused, all leaving number and card untouched. When
 * increment is on, the card takes the current number and the panel number advances, even on some
 * failures.
 */
#include "personalisation/conversion_error.h"
#include "tests/personalisation/card_desk_fixture.h"

namespace tessel::test {
namespace {

class WorkingCardTest : public CardDeskTest {};

// The page 4 read comes before authentication, so an initialization card is refused before any key
// exchange.
const std::vector<std::string> kMarkerCheckAndAuth = {"read 4", "auth1", "auth2"};

TEST_F(WorkingCardTest, ChecksTheMarkerAuthenticatesThenWritesRecordKeyAndAuth0) {
    sim::UltralightC card;
    Lay(card);
    Panel.Facility = "1";
    Panel.Number = 258;
    EXPECT_EQ(MakeWorkingCard(Desk()), Outcome::Success);
    EXPECT_EQ(Panel.Events, (std::vector<std::string>{Shown("Карта создана ", "MoneyGreen")}));
    // Unlike the system card, block 4 is not written here.
    EXPECT_EQ(Steps(),
              Then(Then(Then(Then(kPrepare, kMarkerCheckAndAuth), WriteBlock(36)), WriteBlock(44)),
                   {"write 42"}));
    // Record layout: bytes 0-1 hold the number, low byte first, and bytes 2-7 hold the facility.
    // 258 is 0x0102, giving 02 01, and facility 1 gives 01 followed by zeros.
    EXPECT_EQ(PagesOf(card, 36),
              (Block{0x02, 0x01, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(PagesOf(card, 44), ImageOf(kSiteKey));
    EXPECT_EQ(card.Page(kAuth0Page), (std::array<uint8_t, 4>{0x10, 0, 0, 0}));
    EXPECT_EQ(Panel.Number, 258);  // not advanced unless asked
}

struct RecordCase {
    std::string Facility;
    int Number;
    Block Record;
};

class WorkingCardRecordTest : public WorkingCardTest,
                              public ::testing::WithParamInterface<RecordCase> {};

TEST_P(WorkingCardRecordTest, WritesFacilityAndNumberLittleEndian) {
    sim::UltralightC card;
    Lay(card);
    Panel.Facility = GetParam().Facility;
    Panel.Number = GetParam().Number;
    EXPECT_EQ(MakeWorkingCard(Desk()), Outcome::Success);
    EXPECT_EQ(PagesOf(card, 36), GetParam().Record);
}

// Zero gives an all-zero block. The largest facility, 2^48-1, fills bytes 2-7 with FF, and 65535
// fills bytes 0-1. "+4660" is accepted with its sign; 4660 is 0x1234, so both fields start with 34
// 12.
INSTANTIATE_TEST_SUITE_P(Values, WorkingCardRecordTest,
                         ::testing::Values(RecordCase{"0", 0, Block{}},
                                           RecordCase{"281474976710655", 65535,
                                                      Block{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                            0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
                                           RecordCase{"+4660", 4660,
                                                      Block{0x34, 0x12, 0x34, 0x12, 0, 0, 0, 0, 0,
                                                            0, 0, 0, 0, 0, 0, 0}}),
                         [](const auto& info) {
                             return "Number" + std::to_string(info.param.Number);
                         });

// 2^48 is one past what the six-byte facility field holds. The refusal also reports the largest
// allowed value as a facility event. It comes before the increment, so the number stays 7, and
// before any card step.
TEST_F(WorkingCardTest, FacilityAboveTheLimitIsRefusedWithoutTouchingTheCard) {
    Panel.Facility = "281474976710656";
    Panel.Increment = true;
    Panel.Number = 7;
    EXPECT_EQ(MakeWorkingCard(Desk()), Outcome::Failure);
    EXPECT_EQ(Panel.Events,
              (std::vector<std::string>{Shown("Фасилити должен быть меньше 281474976710656", "Red"),
                                        "facility: 281474976710655"}));
    EXPECT_EQ(Panel.Number, 7);
    EXPECT_TRUE(Steps().empty());
}

TEST_F(WorkingCardTest, NegativeFacilityIsRefusedAsTyped) {
    // Both texts are refused as negative, the second although its size would also break the limit,
    // so the sign is checked first. The text stays as typed.
    for (const std::string& text : {std::string("-1"), std::string("-281474976710656")}) {
        Panel.Events.clear();
        Panel.Facility = text;
        Panel.Increment = true;
        Panel.Number = 7;
        sim::UltralightC card;
        Lay(card);
        EXPECT_EQ(MakeWorkingCard(Desk()), Outcome::Failure);
        EXPECT_EQ(Panel.Events,
                  (std::vector<std::string>{Shown("Фасилити не может быть отрицательным", "Red")}));
        EXPECT_EQ(Panel.Facility, text);
        EXPECT_EQ(Panel.Number, 7);
        EXPECT_TRUE(Steps().empty());
    }
}

TEST_F(WorkingCardTest, FacilityThatIsNotANumberRaisesTheConversionErrorBeforeAnythingElse) {
    // Empty text, a letter, a leading space, and a value beyond 64 bits all throw. The exception
    // leaves MakeWorkingCard before any event, increment or card step.
    for (const std::string& text : {std::string(), std::string("12a"), std::string(" 5"),
                                    std::string("99999999999999999999")}) {
        Panel.Events.clear();
        Panel.Facility = text;
        Panel.Increment = true;
        Panel.Number = 7;
        try {
            (void)MakeWorkingCard(Desk());
            // Reached only when no exception was thrown.
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid integer value");
        }
        EXPECT_TRUE(Panel.Events.empty());
        EXPECT_EQ(Panel.Number, 7);
        EXPECT_TRUE(Steps().empty());
    }
}

TEST_F(WorkingCardTest, IncrementGivesTheCardTheNumberBeforeTheIncrease) {
    struct Case {
        int Before, OnCard, After;
    };
    // The card receives the number before the increase. At 65535, the largest value a two-byte
    // field holds, the panel number stays instead of wrapping to 0.
    for (const Case c : {Case{7, 7, 8}, Case{65535, 65535, 65535}}) {
        sim::UltralightC card;
        Lay(card);
        Panel.Increment = true;
        Panel.Number = c.Before;
        EXPECT_EQ(MakeWorkingCard(Desk()), Outcome::Success);
        // Bytes 0 and 1 of page 36 are read back as a little-endian 16-bit number.
        EXPECT_EQ(card.Page(36)[0] | card.Page(36)[1] << 8, c.OnCard);
        EXPECT_EQ(Panel.Number, c.After);
    }
}

// The increment happens even when no card is made. With no card the number goes from 7 to 8; with
// a key text of wrong length it goes from 8 to 9. In that second call the number event comes
// before the red key message, and no step follows preparation.
TEST_F(WorkingCardTest, IncrementStandsWhenNoCardIsMade) {
    Panel.Increment = true;
    Panel.Number = 7;
    EXPECT_EQ(MakeWorkingCard(Desk()), Outcome::Failure);  // no card on the reader
    EXPECT_EQ(Panel.Number, 8);
    EXPECT_EQ(Panel.Outcomes(), (std::vector<std::string>{Shown("Неудача.Код ошибки 1.", "Red")}));

    Panel.Events.clear();
    Panel.Key = kSiteKeyText + "123";  // 35 digits
    sim::UltralightC card;
    Lay(card);
    EXPECT_EQ(MakeWorkingCard(Desk()), Outcome::Failure);
    EXPECT_EQ(Panel.Number, 9);
    EXPECT_EQ(Panel.Events, (std::vector<std::string>{
                                "number: 9", Shown("Не верная длинна ключа апликации ", "Red")}));
    EXPECT_EQ(Steps(), kPrepare);
}

TEST_F(WorkingCardTest, AnInitializationCardIsRefusedAndNotWritten) {
    // The page 4 read finds the initialization marker, so the call stops there: the step log ends
    // with that read and no page changes.
    sim::UltralightC card = InitializationCard(Settings);
    const auto before = AllPages(card);
    Lay(card);
    EXPECT_EQ(MakeWorkingCard(Desk()), Outcome::Failure);
    EXPECT_EQ(Panel.Events, (std::vector<std::string>{Shown("Это карта инициализации ", "Red")}));
    EXPECT_EQ(AllPages(card), before);
    EXPECT_EQ(Steps(), Then(kPrepare, {"read 4"}));
}

TEST_F(WorkingCardTest, UnreadableMarkerPagesAreNoAccess) {
    sim::UltralightC card;
    Lay(card);
    // Taking the card after preparation makes the page 4 read fail, which is reported as no access
    // rather than as a failed authentication.
    TakeCardAfter(static_cast<int>(kPrepare.size()));
    EXPECT_EQ(MakeWorkingCard(Desk()), Outcome::Failure);
    EXPECT_EQ(Panel.Events, (std::vector<std::string>{Shown("Нет доступа к карте ", "Red")}));
    EXPECT_EQ(card.WriteCount(), 0u);
}

TEST_F(WorkingCardTest, ACardWithoutTheFactoryKeyIsLeftExactlyAsItWas) {
    // The foreign card also holds data in page 36, so its staying unchanged shows the record is
    // not written before authentication succeeds.
    const std::vector<sim::UltralightC> cards = {
        WorkingCardOf(kSiteKey, 5, 6),
        ProgrammingCardOf(Settings, kSiteKey, LookUpOutputFormat("Wiegand-34")), [] {
            sim::UltralightC foreign;
            foreign.SetKey(kOtherKey);
            foreign.SetPage(36, {0xAA, 0xBB, 0xCC, 0xDD});
            return foreign;
        }()};
    for (const auto& card : cards) {
        Panel.Events.clear();
        const auto before = AllPages(card);
        Lay(card);
        EXPECT_EQ(MakeWorkingCard(Desk()), Outcome::Failure);
        EXPECT_EQ(Panel.Events,
                  (std::vector<std::string>{Shown("Не удалось пройти аутентификацию. ", "Red")}));
        EXPECT_EQ(AllPages(card), before);
    }
}

// Same fields as in the system card tests; each file keeps its own copy inside an anonymous
// namespace.
struct WriteFailure {
    int RefusedWrite;
    std::string Message;
};

class WorkingCardWriteFailureTest : public WorkingCardTest,
                                    public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(WorkingCardWriteFailureTest, EndsWithTheStepsMessageInRed) {
    const WriteFailure& c = GetParam();
    // Writes are counted after preparation, the page 4 read and authentication. At four page
    // writes per 16-byte block, writes 1 and 4 fall in the record block 36, write 6 in the key
    // block 44, and write 9 on page 42.
    ForEachWriteFailure(static_cast<int>(kPrepare.size() + kMarkerCheckAndAuth.size()),
                        c.RefusedWrite, MakeWorkingCard, [&](const sim::UltralightC&) {
                            EXPECT_EQ(Panel.Events,
                                      (std::vector<std::string>{Shown(c.Message, "Red")}));
                        });
}

INSTANTIATE_TEST_SUITE_P(Steps, WorkingCardWriteFailureTest,
                         ::testing::Values(WriteFailure{1, "Не удалось произвести запись "},
                                           WriteFailure{4, "Не удалось произвести запись "},
                                           WriteFailure{6, "Ошибка смены пароля "},
                                           WriteFailure{9, "Не удалось защитить карту "}),
                         [](const auto& info) {
                             return "Write" + std::to_string(info.param.RefusedWrite);
                         });

}  // namespace
}  // namespace tessel::test
