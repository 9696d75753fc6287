/*
 * Checks that making a programming card on an empty Ultralight C first reads pages 4, 4 and 42. It
 * then writes the three record blocks at 16, 20 and 24, the system key at 44 and protection at 42,
 * in that order. Cards that already hold an initialization, system or working record, or that are
 * already protected, are refused without a single write. The key text must have exactly 32 hex
 * digits, with separators skipped. A refused write at each stage must give that stage's message
 * and leave the card unprotected.
 */
#include "tests/personalisation/card_desk_fixture.h"

namespace tessel::test {
namespace {

class ProgrammingCardTest : public CardDeskTest {
  protected:
    // Pages 16-27 as the record for the site key and `format` should lay them.
    std::array<Block, 3> ExpectedRecord(const std::string& format) {
        // The record is built from kSiteKey, the key the fixture's key text is expected to give,
        // so a correctly made card matches it.
        uint8_t key[16];
        std::memcpy(key, kSiteKey.data(), 16);
        const ProgrammingRecord record = ProgrammingRecord::Build(LookUpOutputFormat(format), key);
        std::array<Block, 3> blocks;
        for (int i = 0; i < 3; ++i) {
            uint8_t b[16];
            // Each of the three 16-byte blocks covers four 4-byte pages, the unit that RecordOn
            // reads back.
            record.CopyBlock(i, b);
            blocks[i] = ToBlock(b);
        }
        return blocks;
    }
    static std::array<Block, 3> RecordOn(const sim::UltralightC& card) {
        return {PagesOf(card, 16), PagesOf(card, 20), PagesOf(card, 24)};
    }
};

// The reads made before anything is written, in the order the operation makes them.
const std::vector<std::string> kChecks = {"read 4", "read 4", "read 42"};

TEST_F(ProgrammingCardTest, MakesTheCardFromAnEmptyOne) {
    sim::UltralightC card;
    Lay(card);
    Panel.Format = "Wiegand-26";
    EXPECT_EQ(MakeProgrammingCard(Desk()), Outcome::Success);
    EXPECT_EQ(Panel.Events,
              (std::vector<std::string>{Shown("Карта программирования создана ", "MoneyGreen")}));
    // Each WriteBlock(n) stands for the writes of the block starting at page n; AUTH0 at page 42
    // comes last, after the key.
    EXPECT_EQ(Steps(),
              Then(Then(Then(Then(Then(Then(kPrepare, kChecks), WriteBlock(16)), WriteBlock(20)),
                             WriteBlock(24)),
                        WriteBlock(44)),
                   {"write 42"}));
    EXPECT_EQ(RecordOn(card), ExpectedRecord("Wiegand-26"));
    // Spot checks of single record bytes on top of the whole-record comparison above.
    EXPECT_EQ(card.Page(16)[2], 0x83);
    EXPECT_EQ(card.Page(17)[1], 0x18);
    EXPECT_EQ(card.Page(27)[0], 0x06);
    // Page 44 starts the card's 16-byte key area, so it must hold the system key image.
    EXPECT_EQ(PagesOf(card, 44), ImageOf(ToKey(Settings.SystemKey)));
    // An AUTH0 of 0x10 protects pages from 16 on, covering the record just written.
    EXPECT_EQ(card.Page(kAuth0Page), (std::array<uint8_t, 4>{0x10, 0, 0, 0}));
}

TEST_F(ProgrammingCardTest, AFormatTextOutsideTheListGivesZeroFormatBytes) {
    sim::UltralightC card;
    Lay(card);
    // The trailing space makes the text match no list item, which must give all-zero format bytes
    // rather than a failure.
    Panel.Format = "Wiegand-26 ";
    EXPECT_EQ(MakeProgrammingCard(Desk()), Outcome::Success);
    EXPECT_EQ(RecordOn(card), ExpectedRecord("none of the items"));
    EXPECT_EQ(card.Page(16)[2], 0x00);
    // Byte 1 of page 16 is not a format byte, so it keeps its fixed value of 0x01.
    EXPECT_EQ(card.Page(16)[1], 0x01);  // fixed bytes stay
}

struct RefusedCard {
    std::string Name;
    std::function<sim::UltralightC(const Installation&)> Make;
    std::string Message;
    std::string Colour;
};

class ProgrammingCardRefusalTest : public ProgrammingCardTest,
                                   public ::testing::WithParamInterface<RefusedCard> {};

TEST_P(ProgrammingCardRefusalTest, LeavesTheCardUntouched) {
    sim::UltralightC card = GetParam().Make(Settings);
    const auto before = AllPages(card);
    Lay(card);
    EXPECT_EQ(MakeProgrammingCard(Desk()), Outcome::Failure);
    EXPECT_EQ(Panel.Events,
              (std::vector<std::string>{Shown(GetParam().Message, GetParam().Colour)}));
    // Comparing every page before and after shows that a refusal writes nothing at all.
    EXPECT_EQ(AllPages(card), before);
    EXPECT_EQ(card.WriteCount(), 0u);
}

// System cards are refused with the initialization-card message, and a working card fails on
// reading page 42. The last two rows carry no record and are refused only through their protection
// settings.
INSTANTIATE_TEST_SUITE_P(
    Cards, ProgrammingCardRefusalTest,
    ::testing::Values(
        RefusedCard{"InitializationCard", InitializationCard, "Это карта инициализации ",
                    "MoneyGreen"},
        RefusedCard{"SystemCard", [](const Installation& s) { return SystemCardOf(s, kSiteKey); },
                    "Это карта инициализации ", "MoneyGreen"},
        RefusedCard{"WorkingCard",  // page 42 cannot be read without the key
                    [](const Installation&) { return WorkingCardOf(kSiteKey, 1, 2); },
                    "Нет доступа к карте_2 ", "Red"},
        RefusedCard{"ReadableButProtected",
                    [](const Installation&) {
                        sim::UltralightC card;
                        // Protection starting at page 16 covers the pages the record would be
                        // written to.
                        card.SetPage(kAuth0Page, {0x10, 0, 0, 0});
                        card.SetPage(43, {0x01, 0, 0, 0});  // AUTH1: writes protected only
                        return card;
                    },
                    "Нет доступа к карте_3", "Red"},
        RefusedCard{"PagesFromFourProtected",
                    [](const Installation&) {
                        sim::UltralightC card;
                        // Protection from page 4 covers the first page the operation reads.
                        card.SetPage(kAuth0Page, {0x04, 0, 0, 0});
                        return card;
                    },
                    "Нет доступа к карте ", "Red"}),
    [](const auto& info) { return info.param.Name; });

TEST_F(ProgrammingCardTest, KeyTextMustHaveExactly32Digits) {
    for (const std::string& text :
         {kSiteKeyText.substr(0, 31), kSiteKeyText + "1", kSiteKeyText + "123",
          std::string("0f1e2d3c4b5a69788796a5b4c3d2e1f0"), std::string()}) {
        // The 31-, 33- and 35-digit texts are all refused, including 35 digits, which the count
        // rule reports as 16 bytes. In the lowercase text only 0-9 belong to the accepted
        // alphabet, and the empty text has no digits.
        SCOPED_TRACE(text);
        Panel.Events.clear();
        Panel.Key = text;
        sim::UltralightC card;
        Lay(card);
        EXPECT_EQ(MakeProgrammingCard(Desk()), Outcome::Failure);
        EXPECT_EQ(Panel.Events,
                  (std::vector<std::string>{Shown("Не верная длинна ключа апликации ", "Red")}));
        EXPECT_EQ(card.WriteCount(), 0u);
    }
}

TEST_F(ProgrammingCardTest, SeparatorsInTheKeyTextAreSkipped) {
    // Spaces and a dash are skipped and the digits give the same bytes as kSiteKey, so the record
    // matches ExpectedRecord.
    Panel.Key = "0F 1E-2D 3C 4B 5A 69 78 87 96 A5 B4 C3 D2 E1 F0";
    sim::UltralightC card;
    Lay(card);
    EXPECT_EQ(MakeProgrammingCard(Desk()), Outcome::Success);
    EXPECT_EQ(RecordOn(card), ExpectedRecord("Wiegand-26"));
}

struct WriteFailure {
    int RefusedWrite;  // counted from the first page write
    std::string Message;
    std::string Colour;
};

class ProgrammingCardWriteFailureTest : public ProgrammingCardTest,
                                        public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(ProgrammingCardWriteFailureTest, EndsWithTheStepsMessageAndNoSuccess) {
    const WriteFailure& c = GetParam();
    // The first argument is the number of steps logged before any write: the preparation plus the
    // three check reads.
    ForEachWriteFailure(static_cast<int>(kPrepare.size() + kChecks.size()), c.RefusedWrite,
                        MakeProgrammingCard, [&](const sim::UltralightC& card) {
                            EXPECT_EQ(Panel.Events,
                                      (std::vector<std::string>{Shown(c.Message, c.Colour)}));
                            // The card is never protected by a run that failed.
                            EXPECT_EQ(card.Page(kAuth0Page)[0], kAuth0Open);
                        });
}

// Counting writes from 1 with four per block, writes 1-4 go to page 16, 5-8 to 20, 9-12 to 24,
// 13-16 to the key at 44 and 17 to AUTH0. Rows 2, 5, 12, 14 and 17 therefore hit each stage once.
// Only a refused key write leaves the label colour Unchanged.
INSTANTIATE_TEST_SUITE_P(
    Steps, ProgrammingCardWriteFailureTest,
    ::testing::Values(WriteFailure{2, "Не удалось создать карту программирования_st1.", "Red"},
                      WriteFailure{5, "Не удалось создать карту программирования_st2.", "Red"},
                      WriteFailure{12, "Не удалось создать карту программирования_st3.", "Red"},
                      WriteFailure{14, "Не удалось создать карту программирования_k. ",
                                   "Unchanged"},
                      WriteFailure{17, "Не удалось защитить карту программирования ", "Red"}),
    [](const auto& info) { return "Write" + std::to_string(info.param.RefusedWrite); });

TEST_F(ProgrammingCardTest, NoCardShowsOnlyThePreparationsMessage) {
    EXPECT_EQ(MakeProgrammingCard(Desk()), Outcome::Failure);
    EXPECT_EQ(Panel.Outcomes(), (std::vector<std::string>{Shown("Неудача.Код ошибки 1.", "Red")}));
}

}  // namespace
}  // namespace tessel::test
