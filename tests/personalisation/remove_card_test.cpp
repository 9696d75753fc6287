/*
 * Checks that removing a card first classifies it, then clears the data of its kind. It then sets
 * the key back to the factory key where that kind needs it and lifts protection by writing AUTH0.
 * The kind table lists each kind's expected writes in order. The write-failure table refuses
 * single writes to show which stage's message ends the run and that no write follows. Cards that
 * match no kind stay unwritten, and a system card stopped part-way can be finished by a second run
 * as an initialization card.
 */
#include "tests/personalisation/card_desk_fixture.h"

namespace tessel::test {
namespace {

class RemoveCardTest : public CardDeskTest {};

// The steps logged for one authentication, used to build the expected classification order.
const std::vector<std::string> kAuth = {"auth1", "auth2"};

struct KindCase {
    std::string Name;
    std::function<sim::UltralightC(const Installation&)> Make;
    std::string Message;
    std::vector<std::string> Writes;  // after the classification, in order
    std::vector<uint8_t> ClearedFirstPages;
    bool KeyReset;  // the key set back to the factory key
};

class RemoveKindTest : public RemoveCardTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(RemoveKindTest, ClearsTheKindsDataThenKeyThenProtection) {
    const KindCase& c = GetParam();
    sim::UltralightC card = c.Make(Settings);
    // Kept so that kinds whose key is not reset can be shown to keep the old key pages.
    const Block oldKeyPages = PagesOf(card, 44);
    Lay(card);
    EXPECT_EQ(RemoveCard(Desk()), Outcome::Success);
    EXPECT_EQ(Panel.Events, (std::vector<std::string>{Shown(c.Message, "MoneyGreen")}));
    std::vector<std::string> writes;
    for (const auto& step : Steps()) {
        // Only writes are compared here; the classification reads are checked in their own test
        // below.
        if (step.rfind("write", 0) == 0) writes.push_back(step);
    }
    EXPECT_EQ(writes, c.Writes);
    for (const uint8_t first : c.ClearedFirstPages) EXPECT_EQ(PagesOf(card, first), Block{});
    EXPECT_EQ(PagesOf(card, 44), c.KeyReset ? ToBlock(kFactoryKeyPageImage) : oldKeyPages);
    // An AUTH0 of 0x30 lies past the last page of an Ultralight C, so the card ends unprotected.
    EXPECT_EQ(card.Page(kAuth0Page), (std::array<uint8_t, 4>{0x30, 0, 0, 0}));
}

std::vector<std::string> Blocks(std::initializer_list<int> firsts) {
    std::vector<std::string> out;
    // Appends the writes of each block in the order given.
    for (int f : firsts) out = Then(out, WriteBlock(f));
    return out;
}

// Programming cards clear three record blocks and reset the key. Initialization cards clear only
// block 4 and keep their key. Working cards clear block 36 and reset the key. System cards do the
// working card's steps, including AUTH0, then clear block 4 and write AUTH0 again.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RemoveKindTest,
    ::testing::Values(KindCase{"Programming",
                               [](const Installation& s) {
                                   return ProgrammingCardOf(s, kSiteKey,
                                                            LookUpOutputFormat("Wiegand-58"));
                               },
                               "Карта программирования удалена! OK",
                               Then(Blocks({16, 20, 24, 44}), {"write 42"}),
                               {16, 20, 24},
                               true},
                      KindCase{"Initialization",
                               [](const Installation& s) {
                                   sim::UltralightC card = InitializationCard(s);
                                   card.SetKey(kOtherKey);  // its key is left as found
                                   return card;
                               },
                               "Карта инициализации удалена !OK ",
                               Then(Blocks({4}), {"write 42"}),
                               {4},
                               false},
                      KindCase{"Working",
                               [](const Installation&) { return WorkingCardOf(kSiteKey, 8, 9); },
                               "Рабочая карта удалена! ",
                               Then(Blocks({36, 44}), {"write 42"}),
                               {36},
                               true},
                      KindCase{"System",
                               [](const Installation& s) { return SystemCardOf(s, kSiteKey); },
                               "Системная карта  удалена !OK ",
                               Then(Then(Then(Blocks({36, 44}), {"write 42"}), Blocks({4})),
                                    {"write 42"}),
                               {4, 36},
                               true}),
    [](const auto& info) { return info.param.Name; });

TEST_F(RemoveCardTest, ClassifiesLikeIdentificationWithAFreshPreparationBeforeEachKey) {
    Lay(SystemCardOf(Settings, kSiteKey));
    EXPECT_EQ(RemoveCard(Desk()), Outcome::Success);
    const auto steps = Steps();
    // The expected classification is a preparation with reads of pages 4 and 36, then a fresh
    // preparation and an authentication for each of two keys, then page 4 read again. Only this
    // prefix is compared, since the removal writes follow it.
    const auto classification = Then(
        Then(Then(Then(Then(Then(kPrepare, {"read 4", "read 36"}), kPrepare), kAuth), kPrepare),
             kAuth),
        {"read 4"});
    // Stops the test before the prefix copy if fewer steps were logged than the prefix needs.
    ASSERT_GE(steps.size(), classification.size());
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + classification.size()),
              classification);
}

TEST_F(RemoveCardTest, ACardThatPassesNoTestIsNotWritten) {
    // An empty card and a working card under a key the panel does not hold.
    const std::vector<sim::UltralightC> cards = {sim::UltralightC(),
                                                 WorkingCardOf(kOtherKey, 1, 1)};
    for (const auto& card : cards) {
        Panel.Events.clear();
        const auto before = AllPages(card);
        Lay(card);
        EXPECT_EQ(RemoveCard(Desk()), Outcome::Failure);
        EXPECT_EQ(Panel.Events, (std::vector<std::string>{Shown("Ошибка стирания! ", "Red")}));
        EXPECT_EQ(AllPages(card), before);
    }
}

TEST_F(RemoveCardTest, AWorkingCardWithAnUnreadableRecordIsRemovedAllTheSame) {
    sim::UltralightC card = WorkingCardOf(kSiteKey, 1, 2);
    FaultyCard faulty(card);
    // Refusing the working record page still lets the operation classify the card and clear block
    // 36.
    faulty.RefusedReads = {kWorkingRecordPage};
    Lay(faulty);
    EXPECT_EQ(RemoveCard(Desk()), Outcome::Success);
    EXPECT_EQ(Panel.Events,
              (std::vector<std::string>{Shown("Рабочая карта удалена! ", "MoneyGreen")}));
    EXPECT_EQ(PagesOf(card, 36), Block{});
}

TEST_F(RemoveCardTest, TheFactoryKeyInTheBoxRemovesAnEmptyCardAsAWorkingCard) {
    sim::UltralightC card;
    // Data on page 36 of an otherwise empty card; with the factory key in the box, the card is
    // treated as a working card and cleared.
    card.SetPage(36, {1, 2, 3, 4});
    Lay(card);
    Panel.Key = kFactoryKeyText;
    EXPECT_EQ(RemoveCard(Desk()), Outcome::Success);
    EXPECT_EQ(Panel.Events,
              (std::vector<std::string>{Shown("Рабочая карта удалена! ", "MoneyGreen")}));
    EXPECT_EQ(PagesOf(card, 36), Block{});
}

struct WriteFailure {
    std::string Name;
    std::function<sim::UltralightC(const Installation&)> Make;
    int RefusedWrite;  // counted from the first page write
    std::string Message;
    std::string Colour;
};

class RemoveWriteFailureTest : public RemoveCardTest,
                               public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(RemoveWriteFailureTest, EndsWithTheStepsMessageAndNoSuccess) {
    const WriteFailure& c = GetParam();
    sim::UltralightC card = c.Make(Settings);
    FaultyCard faulty(card);
    faulty.RefusedWrites = {c.RefusedWrite};
    Lay(faulty);
    EXPECT_EQ(RemoveCard(Desk()), Outcome::Failure);
    EXPECT_EQ(Panel.Events, (std::vector<std::string>{Shown(c.Message, c.Colour)}));
    // Every write before the refused one reached the card and none came after; for example,
    // refusing write 6 leaves 5 written.
    EXPECT_EQ(card.WriteCount(), static_cast<size_t>(c.RefusedWrite - 1));
}

sim::UltralightC Programming(const Installation& s) {
    return ProgrammingCardOf(s, kSiteKey, LookUpOutputFormat("Wiegand-26"));
}
sim::UltralightC Working(const Installation&) { return WorkingCardOf(kSiteKey, 1, 2); }
sim::UltralightC System(const Installation& s) { return SystemCardOf(s, kSiteKey); }

// Writes count from 1, four per block. A programming card writes page 16 (1-4), 20 (5-8), 24
// (9-12), the key (13-16) and AUTH0 (17). An initialization card writes block 4 (1-4) and AUTH0
// (5). A working card writes 36 (1-4), the key (5-8) and AUTH0 (9). A system card then adds block
// 4 (10-13) and AUTH0 again (14).
INSTANTIATE_TEST_SUITE_P(
    Steps, RemoveWriteFailureTest,
    ::testing::Values(
        WriteFailure{"ProgrammingRecord", Programming, 6, "Ошибка стирания! ", "Red"},
        WriteFailure{"ProgrammingKey", Programming, 14, "Ошибка!Не карта программирования ",
                     "Unchanged"},
        WriteFailure{"ProgrammingAuth0", Programming, 17, "Ошибка!Не удалось снять защиту ", "Red"},
        WriteFailure{"InitializationMarker", InitializationCard, 1,
                     "Ошибка!Не карта инициализации ", "Red"},
        WriteFailure{"InitializationAuth0", InitializationCard, 5,
                     "Ошибка!Не удалось снять защиту ", "Red"},
        WriteFailure{"WorkingRecord", Working, 4, "Ошибка стирания! ", "Red"},
        WriteFailure{"WorkingKey", Working, 5, "Ошибка!Не удалось поменять ключ ", "Unchanged"},
        WriteFailure{"WorkingAuth0", Working, 9, "Ошибка!Не удалось снять защиту ", "Red"},
        WriteFailure{"SystemRecord", System, 2, "Ошибка стирания! ", "Red"},
        WriteFailure{"SystemKey", System, 8, "Ошибка!Не удалось поменять ключ ", "Unchanged"},
        WriteFailure{"SystemFirstAuth0", System, 9, "Ошибка!Не удалось снять защиту ", "Red"},
        WriteFailure{"SystemMarker", System, 11, "Ошибка!", "Red"},
        WriteFailure{"SystemSecondAuth0", System, 14, "Ошибка!Не удалось снять защиту ", "Red"}),
    [](const auto& info) { return info.param.Name; });

TEST_F(RemoveCardTest, ASystemCardStoppedAtTheMarkerIsFinishedAsAnInitializationCard) {
    sim::UltralightC card = SystemCardOf(Settings, kSiteKey);
    FaultyCard faulty(card);
    // Write 10 is the first marker write, after the record, the key and AUTH0 have all gone
    // through.
    faulty.RefusedWrites = {10};
    Lay(faulty);
    EXPECT_EQ(RemoveCard(Desk()), Outcome::Failure);
    EXPECT_EQ(Panel.Events, (std::vector<std::string>{Shown("Ошибка!", "Red")}));

    Panel.Events.clear();
    // The same card without the fault wrapper. With its record and key already cleared and its
    // protection lifted, it is now classified as an initialization card.
    Lay(card);
    EXPECT_EQ(RemoveCard(Desk()), Outcome::Success);
    EXPECT_EQ(Panel.Events,
              (std::vector<std::string>{Shown("Карта инициализации удалена !OK ", "MoneyGreen")}));
    EXPECT_EQ(PagesOf(card, 4), Block{});
}

TEST_F(RemoveCardTest, CardTakenAwayBetweenWritesEndsTheRun) {
    sim::UltralightC card = WorkingCardOf(kSiteKey, 1, 2);
    Lay(card);
    // Classification of a working card: three preparations, read 4, two authentications
    // (the first refused), read 4; then two page writes go through.
    const int classification = 3 * static_cast<int>(kPrepare.size()) + 1 + 2 + 2 + 1;
    // The card leaves after two page writes, both inside the working record block, so the erase
    // message is shown and exactly two writes count.
    TakeCardAfter(classification + 2);
    EXPECT_EQ(RemoveCard(Desk()), Outcome::Failure);
    EXPECT_EQ(Panel.Events, (std::vector<std::string>{Shown("Ошибка стирания! ", "Red")}));
    EXPECT_EQ(card.WriteCount(), 2u);
}

TEST_F(RemoveCardTest, NoCardShowsOnlyThePreparationsMessage) {
    EXPECT_EQ(RemoveCard(Desk()), Outcome::Failure);
    EXPECT_EQ(Panel.Outcomes(), (std::vector<std::string>{Shown("Неудача.Код ошибки 1.", "Red")}));
}

}  // namespace
}  // namespace tessel::test
