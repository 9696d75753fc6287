/*
 * Checks the hex key-text helpers against a table of inputs. HexTextToBytes must return a byte
 * count that wraps modulo 256 and must fill at most 16 bytes. ApplicationKeyFromText must accept
 * only text with exactly 32 digits. HexDigitCount must count just 0-9 and A-F, and BytesToHexText
 * must write uppercase pairs. Each table row goes through both parsers, so the count rule and the
 * stricter acceptance rule can be compared row by row.
 */
#include "personalisation/key_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace tessel {
namespace {

const std::string kDigits = "00112233445566778899AABBCCDDEEFF";
const std::array<uint8_t, 16> kKeyBytes = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                           0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

// Puts `separator` between every two digits, e.g. "0011" with '-' gives "00-11"; an odd trailing
// digit would stand alone.
std::string Spaced(const std::string& digits, char separator) {
    std::string text;
    for (size_t i = 0; i < digits.size(); i += 2) {
        if (i != 0) text += separator;
        text += digits.substr(i, 2);
    }
    return text;
}

struct TextCase {
    std::string Name;
    std::string Text;
    uint8_t Count;
    bool Accepted;  // by the card-making operations: exactly 32 digits
    std::array<uint8_t, 16> Bytes;
};

class HexTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(HexTextTest, CountsBytesAndFillsTheKey) {
    const TextCase& c = GetParam();
    // Zeroed so that bytes the parser leaves alone compare equal to the zeros in the expected
    // array.
    uint8_t destination[16] = {};
    EXPECT_EQ(HexTextToBytes(c.Text, destination), c.Count);
    std::array<uint8_t, 16> actual;
    std::memcpy(actual.data(), destination, 16);
    EXPECT_EQ(actual, c.Bytes);

    uint8_t key[16];
    // Only accepted rows compare the key afterwards, so this fill is not checked when the text is
    // rejected.
    std::memset(key, 0x5A, sizeof key);
    EXPECT_EQ(ApplicationKeyFromText(c.Text, key), c.Accepted);
    if (c.Accepted) {
        EXPECT_EQ(0, std::memcmp(key, c.Bytes.data(), 16));
    }
}

// Expected bytes for a text cut short: the first `bytes` key bytes, then `last` (the value of an
// odd final digit), then zeros. For example, Prefix(15, 0x0F) fits 31 digits, whose last digit is
// 'F'.
std::array<uint8_t, 16> Prefix(size_t bytes, uint8_t last = 0) {
    std::array<uint8_t, 16> out{};
    for (size_t i = 0; i < bytes; ++i) out[i] = kKeyBytes[i];
    if (bytes < 16) out[bytes] = last;
    return out;
}

// The Count column is digits/2 for an even number of digits and digits/2 - 1 for an odd one,
// modulo 256. One digit gives 0 - 1, which wraps to 255, and 31 digits give 14. In the lowercase
// row "aa" is not counted, so the row loses that byte, its later bytes move up one place and only
// 30 digits count.
INSTANTIATE_TEST_SUITE_P(
    Table, HexTextTest,
    ::testing::Values(
        TextCase{"Plain32", kDigits, 16, true, kKeyBytes},
        TextCase{"Blanks", Spaced(kDigits, ' '), 16, true, kKeyBytes},
        TextCase{"Dashes", Spaced(kDigits, '-'), 16, true, kKeyBytes},
        TextCase{"Cyrillic", "\xD0\x90" + kDigits + "\xD0\xAF", 16, true, kKeyBytes},
        TextCase{"Lowercase",
                 "00112233445566778899aaBBCCDDEEFF",
                 15,
                 false,
                 {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xBB, 0xCC, 0xDD,
                  0xEE, 0xFF, 0x00}},
        TextCase{"Empty", "", 0, false, {}}, TextCase{"OneDigit", "7", 255, false, Prefix(0, 0x07)},
        TextCase{"ThirtyOne", kDigits.substr(0, 31), 14, false, Prefix(15, 0x0F)},
        TextCase{"ThirtyThree", kDigits + "1", 15, false, kKeyBytes},
        TextCase{"ThirtyFour", kDigits + "12", 17, false, kKeyBytes},
        // The count rule lets 35 digits through as 16; the card-making operations do not.
        TextCase{"ThirtyFive", kDigits + "123", 16, false, kKeyBytes}),
    [](const auto& info) { return info.param.Name; });

TEST(HexTextToBytesTest, NeverWritesPastTheKeyWhateverTheLength) {
    struct Guarded {
        uint8_t Key[16];
        uint8_t After[64];
    } guarded;
    std::memset(&guarded, 0, sizeof guarded);
    std::memset(guarded.After, 0xEE, sizeof guarded.After);
    // 32 real key digits followed by 968 'F's, so only the first 16 bytes may change.
    const std::string text = kDigits + std::string(1000 - 32, 'F');
    // 1000 digits give 500, taken modulo 256.
    EXPECT_EQ(HexTextToBytes(text, guarded.Key), 500 % 256);
    EXPECT_EQ(0, std::memcmp(guarded.Key, kKeyBytes.data(), 16));
    for (uint8_t b : guarded.After) ASSERT_EQ(b, 0xEE);
    // An odd 1001 digits give 500 - 1 = 499, which wraps to 243.
    EXPECT_EQ(HexTextToBytes(text + "F", guarded.Key), (1001 - 1) / 2 - 1 - 256);
}

TEST(HexTextToBytesTest, AnOddLastDigitKeepsWhatTheCallerLeftInItsByte) {
    uint8_t destination[16] = {};
    destination[1] = 0x0C;
    // Three digits count 1 - 1 = 0 bytes; the lone '3' is shifted in below the 0x0C already in
    // byte 1, giving 0xC3.
    EXPECT_EQ(HexTextToBytes("123", destination), 0);
    EXPECT_EQ(destination[0], 0x12);
    EXPECT_EQ(destination[1], 0xC3);
}

TEST(HexDigitCountTest, CountsOnlyTheAlphabet) {
    // Counts '0', 'A' and '9'; lowercase f, g, Z, the dash, the space and the multi-byte sequence
    // are all skipped.
    EXPECT_EQ(HexDigitCount("0A-f g9\xC2\xA0Z"), 3u);
    EXPECT_EQ(HexDigitCount(std::string(1000, 'A')), 1000u);
}

TEST(BytesToHexTextTest, WritesTwoUppercaseDigitsPerByte) {
    const uint8_t bytes[3] = {0x00, 0x0A, 0xFF};
    EXPECT_EQ(BytesToHexText(bytes, 3), "000AFF");
    EXPECT_EQ(BytesToHexText(kKeyBytes.data(), 16), kDigits);
    EXPECT_EQ(BytesToHexText(bytes, 0), "");
}

}  // namespace
}  // namespace tessel
