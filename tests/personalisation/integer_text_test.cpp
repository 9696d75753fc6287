/*
 * Checks that StrToInt64 accepts an optional sign and decimal digits, including leading zeros,
 * across the full int64 range from INT64_MIN to INT64_MAX. Anything else throws ConversionError:
 * empty text, blanks, doubled signs, hex, exponents, decimal points, a non-ASCII digit, or any
 * value one past either end of the range.
 */
#include "personalisation/integer_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tessel {
namespace {

TEST(StrToInt64Test, TakesAnOptionalSignAndDecimalDigits) {
    EXPECT_EQ(StrToInt64("0"), 0);
    EXPECT_EQ(StrToInt64("281474976710655"), 281474976710655);
    EXPECT_EQ(StrToInt64("-1"), -1);
    EXPECT_EQ(StrToInt64("+42"), 42);
    EXPECT_EQ(StrToInt64("007"), 7);
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
}

TEST(StrToInt64Test, RefusesEverythingElseWithTheConversionMessage) {
    // Each text must throw; the first value past INT64_MAX and past INT64_MIN are included to test
    // the bounds exactly.
    for (const std::string text :
         {"", " ", "+", "-", "+-1", "--1", " 1", "1 ", "12a", "0x10", "1e3", "1.0", "١",
          "9223372036854775808", "-9223372036854775809", "99999999999999999999"}) {
        try {
            (void)StrToInt64(text);
            // Reached only if nothing was thrown, which reports the accepted text as a failure.
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const ConversionError& e) {
            // The message must be exactly the text in quotes followed by "is not a valid integer
            // value".
            EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid integer value");
        }
    }
}

}  // namespace
}  // namespace tessel
