/*
 * Makes each card kind on a blank simulated Ultralight C, then identifies it, loads the settings
 * back from a programming card, and removes it. Afterwards the card must identify as empty, with
 * the factory key block and the expected auth0 page. The parameters take every listed output
 * format for programming cards, one more programming text, and two formats for each other kind.
 * Panel fields are changed between steps, so each step is seen to read the card rather than keep
 * what the panel already held.
 */
#include <cctype>

#include "tests/personalisation/card_desk_fixture.h"

namespace tessel::test {
namespace {

// Name indexes its text table by the integer value of Made, so the order here must match the order
// of kinds there.
enum class Made { Initialization, Programming, System, Working };

struct RoundTrip {
    Made Kind;
    std::string Format;  // the output-format box while the card is made
};

// Builds the test-name suffix. gtest accepts only letters, digits and underscores, so every other
// character becomes '_': {Programming, "Wiegand-26 "} gives "Programming_Wiegand_26_", which
// differs from the name of a "Wiegand-26" case.
std::string Name(const RoundTrip& t) {
    const char* kinds[] = {"Initialization", "Programming", "System", "Working"};
    std::string format;
    // The cast keeps isalnum defined for bytes above 0x7F, whose plain char value may be negative.
    for (char c : t.Format) format += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return std::string(kinds[static_cast<int>(t.Kind)]) + "_" + format;
}

class RoundTripTest : public CardDeskTest, public ::testing::WithParamInterface<RoundTrip> {};

// Make a card from an empty one, read it back, load it where it is a programming card, remove
// it, and find the empty card the chip maker delivered.
TEST_P(RoundTripTest, MakeIdentifyLoadRemoveLeavesAnEmptyCard) {
    const RoundTrip& t = GetParam();
    sim::UltralightC card;
    Lay(card);
    Panel.Format = t.Format;
    Panel.Facility = "123456789012";
    Panel.Number = 4321;

    std::string identified;
    std::string removed;
    switch (t.Kind) {
        case Made::Initialization:
            ASSERT_EQ(MakeInitializationCard(Desk()), Outcome::Success);
            identified = "Карта Инициализации";
            removed = "Карта инициализации удалена !OK ";
            break;
        case Made::Programming:
            ASSERT_EQ(MakeProgrammingCard(Desk()), Outcome::Success);
            identified = "Карта программирования";
            removed = "Карта программирования удалена! OK";
            break;
        case Made::System:
            ASSERT_EQ(MakeSystemCard(Desk()), Outcome::Success);
            identified = "Системная Карта";
            removed = "Системная карта  удалена !OK ";
            break;
        case Made::Working:
            ASSERT_EQ(MakeWorkingCard(Desk()), Outcome::Success);
            identified = "Рабочая карта 123456789012.4321";
            removed = "Рабочая карта удалена! ";
            break;
    }

    // Facility and number are cleared before identifying, so the Working case passes only if
    // IdentifyCard reads them back from the card.
    Panel.Facility = "0";
    Panel.Number = 0;
    Panel.Events.clear();
    EXPECT_EQ(IdentifyCard(Desk()), Outcome::Success);
    EXPECT_EQ(Panel.Outcomes(), (std::vector<std::string>{Shown(identified, "MoneyGreen")}));
    if (t.Kind == Made::Working) {
        EXPECT_EQ(Panel.Facility, "123456789012");
        EXPECT_EQ(Panel.Number, 4321);
    }

    if (t.Kind == Made::Programming) {
        // Key and format are overwritten so the load is seen to restore them from the card.
        Panel.Key = "typed over since";
        Panel.Format = "Wiegand-58";
        Panel.Events.clear();
        EXPECT_EQ(LoadProgrammingSettings(Desk()), Outcome::Success);
        EXPECT_EQ(Panel.Key, kSiteKeyText);
        const OutputFormatBytes bytes = LookUpOutputFormat(t.Format);
        const auto index = OutputFormatIndex(bytes.Bits, bytes.Flags);
        // The assertion stops this case when the looked-up bits and flags match no entry of the
        // list.
        ASSERT_TRUE(index);
        // A text outside the list was written as zeros and reads back as the first item.
        const bool listed = LookUpOutputFormat(t.Format) != OutputFormatBytes{0, 0, 0};
        EXPECT_EQ(Panel.Format, listed ? t.Format : std::string(kOutputFormatNames[0]));
        // Set again because a failed EXPECT does not stop the test, and the removal below must run
        // with the site key whatever the load left.
        Panel.Key = kSiteKeyText;
    }

    Panel.Events.clear();
    EXPECT_EQ(RemoveCard(Desk()), Outcome::Success);
    EXPECT_EQ(Panel.Events, (std::vector<std::string>{Shown(removed, "MoneyGreen")}));

    Panel.Events.clear();
    EXPECT_EQ(IdentifyCard(Desk()), Outcome::Success);
    EXPECT_EQ(Panel.Events, (std::vector<std::string>{Shown("Пустая карта", "MoneyGreen")}));
    // After removal, block 44 must hold the factory key image again and the auth0 page must read
    // 30 00 00 00.
    EXPECT_EQ(PagesOf(card, 44), ToBlock(kFactoryKeyPageImage));
    EXPECT_EQ(card.Page(kAuth0Page), (std::array<uint8_t, 4>{0x30, 0, 0, 0}));
}

std::vector<RoundTrip> AllRoundTrips() {
    std::vector<RoundTrip> trips;
    for (const auto& name : kOutputFormatNames)
        trips.push_back({Made::Programming, std::string(name)});
    // Adds a programming case whose format text ends in a space, beside the plain names taken from
    // the list above.
    trips.push_back({Made::Programming, "Wiegand-26 "});
    // No check for these kinds reads t.Format beyond setting the panel before the card is made.
    for (const Made kind : {Made::Initialization, Made::System, Made::Working}) {
        trips.push_back({kind, "Wiegand-26"});
        trips.push_back({kind, "DS1990A"});
    }
    return trips;
}

INSTANTIATE_TEST_SUITE_P(KindsAndFormats, RoundTripTest, ::testing::ValuesIn(AllRoundTrips()),
                         [](const auto& info) { return Name(info.param); });

}  // namespace
}  // namespace tessel::test
