#include "cli/cli_panel.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace tessel {
namespace {

TEST(CliPanel, CardNumberStaysWithinTheSpinEditsRange) {
    std::ostringstream notes;
    CliPanel panel(notes);
    // Each pair is the value set and the value read back: -1 rises to 0, and 65536 falls to 65535.
    const std::pair<int, int> cases[] = {{-1, 0}, {0, 0}, {7, 7}, {65535, 65535}, {65536, 65535}};
    for (const auto& [value, kept] : cases) {
        panel.SetCardNumber(value);
        EXPECT_EQ(panel.CardNumber(), kept) << value;
    }
}

TEST(CliPanel, SelectingAFormatGivesItsItemAndAnUnknownIndexKeepsTheText) {
    std::ostringstream notes;
    CliPanel panel(notes);
    const char* items[] = {"DS1990A",    "Wiegand-26", "Wiegand-34", "Wiegand-37",
                           "Wiegand-40", "Wiegand-42", "Wiegand-58"};
    for (int i = 0; i < 7; ++i) {
        panel.SelectFormat(i);
        EXPECT_EQ(panel.FormatText(), items[i]);
    }
    panel.SetFormatText("my format");
    // Index 7 is one past the last item and -1 is before the first; neither replaces the typed
    // text.
    panel.SelectFormat(7);
    panel.SelectFormat(-1);
    EXPECT_EQ(panel.FormatText(), "my format");
}

TEST(CliPanel, MessageIsTheLastOutcomeWithoutTrailingBlanks) {
    std::ostringstream notes;
    CliPanel panel(notes);
    EXPECT_EQ(panel.Message(), "");
    // Only the last outcome is kept, so this first one is overwritten by the next call.
    panel.ShowOutcome("Не удалось пройти аутентификацию. ", LabelColour::Red);
    panel.ShowOutcome("Карта создана ", LabelColour::MoneyGreen);
    EXPECT_EQ(panel.Message(), "Карта создана");
    EXPECT_EQ(panel.Colour(), LabelColour::MoneyGreen);
    // A message that leaves the colour alone keeps the one before it.
    panel.ShowOutcome("Ошибка смены пароля  \t ", LabelColour::Unchanged);
    EXPECT_EQ(panel.Message(), "Ошибка смены пароля");
    EXPECT_EQ(panel.Colour(), LabelColour::MoneyGreen);
    panel.ForgetOutcome();
    EXPECT_EQ(panel.Message(), "");
}

TEST(CliPanel, CardNoteGoesToTheNotesStream) {
    std::ostringstream notes;
    CliPanel panel(notes);
    panel.ShowCardNote("Нет карты ");
    // The note loses its trailing blank and gains a newline.
    EXPECT_EQ(notes.str(), "tessel-cli: Нет карты\n");
    EXPECT_EQ(panel.Message(), "");
}

TEST(TrimTrailingBlanks, OnlyTheEndIsTrimmed) {
    // Leading and inner blanks stay, and a text of blanks alone becomes empty.
    EXPECT_EQ(TrimTrailingBlanks(" Ok. "), " Ok.");
    EXPECT_EQ(TrimTrailingBlanks("Системная Карта  удалена !OK "), "Системная Карта  удалена !OK");
    EXPECT_EQ(TrimTrailingBlanks("   "), "");
    EXPECT_EQ(TrimTrailingBlanks(""), "");
}

}  // namespace
}  // namespace tessel
