#include "reader/com_port_name.h"

#include <gtest/gtest.h>

#include <string>

namespace tessel {
namespace {

struct ComName {
    std::string Name;
    // Zero is also the rejection result, which is why COM0 expects 0 like any non-port name.
    uint32_t Number;  // 0: not a port name
};

class ComPortNameTest : public testing::TestWithParam<ComName> {};

TEST_P(ComPortNameTest, GivesThePortNumber) {
    EXPECT_EQ(ComPortNumber(GetParam().Name), GetParam().Number) << GetParam().Name;
}

// The last row builds a five-byte std::string, so the NUL after COM3 is kept in the name instead
// of ending the literal.
INSTANTIATE_TEST_SUITE_P(
    Names, ComPortNameTest,
    testing::Values(ComName{"COM1", 1}, ComName{"COM3", 3}, ComName{"com3", 3},
                    ComName{"Com12", 12}, ComName{"cOM255", 255}, ComName{"\\\\.\\COM12", 12},
                    ComName{"\\\\.\\com3", 3}, ComName{"COM003", 3},
                    // Not ports: out of range, no number, other devices, paths, stray text.
                    ComName{"COM0", 0}, ComName{"COM256", 0}, ComName{"COM1000", 0},
                    ComName{"COM", 0}, ComName{"", 0}, ComName{"LPT1", 0}, ComName{"CON3", 0},
                    ComName{"COM3 ", 0}, ComName{" COM3", 0}, ComName{"COM-3", 0},
                    ComName{"COM3:", 0}, ComName{"\\\\.\\", 0}, ComName{"\\\\?\\COM3", 0},
                    ComName{"\\\\.\\\\\\.\\COM3", 0}, ComName{"/dev/ttyS0", 0},
                    ComName{std::string("COM3\0", 5), 0}));

}  // namespace
}  // namespace tessel
