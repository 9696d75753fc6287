#include "personalisation/printable_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tessel {
namespace {

TEST(PrintableText, ControlsAndMalformedBytesBecomeQuestionMarksAndTextIsBounded) {
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/home/оператор/tessel.ini", "/home/оператор/tessel.ini"},  // Cyrillic stays
        {"a\x1b[2Jb", "a?[2Jb"},                                     // ESC
        {"a\x1b]0;title\x07z", "a?]0;title?z"},                      // OSC ... BEL
        {"tab\tnew\nline\r", "tab?new?line?"},
        {"del\x7f", "del?"},
        {"c1\xc2\x9b"
         "31m",
         "c1?31m"},  // U+009B, CSI as a character
        {"lone\x9b"
         "31m",
         "lone?31m"},         // CSI to an 8-bit terminal
        {"cut\xd0", "cut?"},  // a character cut short
        {"overlong\xc0\xaf", "overlong??"},
        {"surrogate\xed\xa0\x80", "surrogate???"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(PrintableText(text), shown) << shown;

    EXPECT_EQ(PrintableText(std::string(100000, 'x'), 10), "xxxxxxxxxx...");
    EXPECT_EQ(PrintableText("abcdefghij", 10), "abcdefghij");
    // Never half a character.
    EXPECT_EQ(PrintableText("abcdefghiж", 10), "abcdefghiж");
    EXPECT_EQ(PrintableText("abcdefghijж", 10), "abcdefghij...");
}

}  // namespace
}  // namespace tessel
