#include "cli/console_output.h"

#include <gtest/gtest.h>

#include <string>

namespace tessel {
namespace {

struct Cut {
    std::string Bytes;
    size_t Whole;
};

class WholeUtf8PrefixTest : public testing::TestWithParam<Cut> {};

// The console writer must never split a character across two writes: "П" is D0 9F, "€" is
// E2 82 AC, "😀" is F0 9F 98 80.
TEST_P(WholeUtf8PrefixTest, EndsBeforeACharacterCutOff) {
    EXPECT_EQ(WholeUtf8Prefix(GetParam().Bytes), GetParam().Whole);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, WholeUtf8PrefixTest,
    testing::Values(Cut{"", 0}, Cut{"Ok.\n", 4}, Cut{"\xD0\x9F", 2}, Cut{"\xD0", 0},
                    Cut{"a\xD0", 1}, Cut{"\xE2\x82\xAC", 3}, Cut{"\xE2\x82", 0}, Cut{"ab\xE2", 2},
                    Cut{"\xF0\x9F\x98\x80", 4}, Cut{"\xF0\x9F\x98", 0}, Cut{"x\xF0\x9F", 1},
                    Cut{"\xD0\x9F\xD1\x83\xD1", 4},
                    // Not UTF-8: stray continuation bytes and Latin-1 pass as they are.
                    Cut{"\x80\x80\x80\x80", 4}, Cut{"caf\xE9!", 5}));

}  // namespace
}  // namespace tessel
