#include <gtest/gtest.h>

#include <cstring>

#include "card/random_source.h"

namespace tessel {
namespace {

TEST(OsRandom, EachDrawIsFresh) {
    uint8_t first[8]{}, second[8]{};
    ASSERT_TRUE(OsRandom().Fill(first, sizeof first));
    ASSERT_TRUE(OsRandom().Fill(second, sizeof second));
    // Equal draws, or a draw left at zero, have a chance of 2^-64.
    EXPECT_NE(std::memcmp(first, second, 8), 0);
    const uint8_t zero[8]{};
    EXPECT_NE(std::memcmp(first, zero, 8), 0);
}

TEST(OsRandom, FillsLargeRequestsToTheEnd) {
    // Large enough that the generator may hand it out in pieces.
    static uint8_t big[1 << 20];
    std::memset(big, 0, sizeof big);
    ASSERT_TRUE(OsRandom().Fill(big, sizeof big));
    const uint8_t zero[64]{};
    EXPECT_NE(std::memcmp(big + sizeof big - 64, zero, 64), 0);
}

}  // namespace
}  // namespace tessel
