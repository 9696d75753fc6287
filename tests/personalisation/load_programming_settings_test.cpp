/*
 * Checks that loading a programming card authenticates with the system key and reads the 48-byte
 * record in blocks 16, 20 and 24 without writing. It then puts the key text back on the panel, and
 * the selected format too when the format bytes match a listed item. A failed authentication or
 * any refused read leaves the key and format boxes as they were.
 */
#include "tests/personalisation/card_desk_fixture.h"

namespace tessel::test {
namespace {

class LoadProgrammingSettingsTest : public CardDeskTest {};

struct FormatCase {
    std::string Name;
    OutputFormatBytes Bytes;
    int Selected;  // -1: the format box keeps its item
};

class LoadFormatTest : public LoadProgrammingSettingsTest,
                       public ::testing::WithParamInterface<FormatCase> {};

TEST_P(LoadFormatTest, PutsTheKeyTextAndTheFormatBack) {
    const FormatCase& c = GetParam();
    sim::UltralightC card = ProgrammingCardOf(Settings, kOtherKey, c.Bytes);
    Lay(card);
    // Both boxes get values that differ from the card's, so the expected events show what the load
    // overwrote.
    Panel.Key = "whatever was typed";
    Panel.Format = "Wiegand-37";
    EXPECT_EQ(LoadProgrammingSettings(Desk()), Outcome::Success);
    std::vector<std::string> expected = {"key: 1032547698BADCFE0123456789ABCDEF"};
    // A -1 row expects no format event, so the box keeps "Wiegand-37".
    if (c.Selected >= 0) expected.push_back("format: " + std::to_string(c.Selected));
    expected.push_back(Shown("Карта загружена", "MoneyGreen"));
    EXPECT_EQ(Panel.Events, expected);
    EXPECT_EQ(Steps(), Then(kPrepare, {"auth1", "auth2", "read 16", "read 20", "read 24"}));
    EXPECT_EQ(card.WriteCount(), 0u);
}

// The rows map {0x00,40,3} to item 4, {0x83,40,2} to item 5 and {0x83,0,9} to item 0, while
// {0x01,40,3} and {0x83,30,3} select nothing.
INSTANTIATE_TEST_SUITE_P(Formats, LoadFormatTest,
                         ::testing::Values(FormatCase{"Wiegand40", {0x00, 40, 3}, 4},
                                           FormatCase{"Wiegand42", {0x83, 40, 2}, 5},
                                           FormatCase{"ZeroBitsAnyFlags", {0x83, 0, 9}, 0},
                                           FormatCase{"FortyBitsOtherFlags", {0x01, 40, 3}, -1},
                                           FormatCase{"UnknownBits", {0x83, 30, 3}, -1}),
                         [](const auto& info) { return info.param.Name; });

TEST_F(LoadProgrammingSettingsTest, ACardThatRefusesTheSystemKeyChangesNothing) {
    // An empty card and a working card under the site key both fail the system-key authentication.
    for (const auto& card : {sim::UltralightC(), WorkingCardOf(kSiteKey, 1, 2)}) {
        Panel.Events.clear();
        Lay(card);
        EXPECT_EQ(LoadProgrammingSettings(Desk()), Outcome::Failure);
        EXPECT_EQ(Panel.Events, (std::vector<std::string>{Shown("Ошибка аутентефикации ", "Red")}));
        EXPECT_EQ(Panel.Key, kSiteKeyText);
    }
}

TEST_F(LoadProgrammingSettingsTest, NothingIsTakenOverUnlessAll48BytesWereRead) {
    // Refuses one block read at a time; each of the three must fail the whole load, so nothing is
    // copied from a partly read record.
    for (const uint8_t refused : {uint8_t{16}, uint8_t{20}, uint8_t{24}}) {
        Panel.Events.clear();
        FaultyCard card(ProgrammingCardOf(Settings, kOtherKey, LookUpOutputFormat("DS1990A")));
        card.RefusedReads = {refused};
        Lay(card);
        EXPECT_EQ(LoadProgrammingSettings(Desk()), Outcome::Failure);
        EXPECT_EQ(Panel.Events, (std::vector<std::string>{Shown("Ошибка чтения ", "Red")}));
        EXPECT_EQ(Panel.Key, kSiteKeyText);
        EXPECT_EQ(Panel.Format, "Wiegand-26");
    }
}

TEST_F(LoadProgrammingSettingsTest, NoCardShowsOnlyThePreparationsMessage) {
    EXPECT_EQ(LoadProgrammingSettings(Desk()), Outcome::Failure);
    // Outcomes() keeps only status-label entries, so just the preparation's failure message is
    // checked when no card lies on the reader.
    EXPECT_EQ(Panel.Outcomes(), (std::vector<std::string>{Shown("Неудача.Код ошибки 1.", "Red")}));
    EXPECT_EQ(Panel.Key, kSiteKeyText);
}

}  // namespace
}  // namespace tessel::test
