#include "card/triple_des.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "tests/card/hex.h"

namespace tessel {
namespace {

using test::Bytes;
using test::Fill;
using test::Hex;

struct DesVector {
    const char* source;
    const char* key;
    const char* plain;
    const char* cipher;
};

// Published DES known answers.
const DesVector kDesVectors[] = {
    // FIPS 81 (1980), Appendix B: the ECB example, "Now is t".
    {"FIPS 81 ECB", "0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    // NIST SP 800-17 (1998), Table B.1: variable plaintext known answers.
    {"SP 800-17 B.1 #1", "0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"SP 800-17 B.1 #2", "0101010101010101", "4000000000000000", "DD7F121CA5015619"},
    {"SP 800-17 B.1 #64", "0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
    // NIST SP 800-17, Table B.2: variable key known answers.
    {"SP 800-17 B.2 #1", "8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"SP 800-17 B.2 #2", "4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
    // NIST SP 800-17, Table B.3: permutation operation known answers.
    {"SP 800-17 B.3 #1", "1046913489980131", "0000000000000000", "88D55E54F54C97B4"},
    // NIST SP 800-17, Table B.4: substitution table known answers.
    {"SP 800-17 B.4 #1", "7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    {"SP 800-17 B.4 #2", "0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
    // J. O. Grabbe, "The DES Algorithm Illustrated": the worked example.
    {"Grabbe", "133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
};

void PrintTo(const DesVector& v, std::ostream* os) { *os << v.source; }

class DesKnownAnswer : public testing::TestWithParam<DesVector> {};

TEST_P(DesKnownAnswer, EnciphersAndDeciphers) {
    const DesVector& v = GetParam();
    uint8_t key[8], plain[8], cipher[8], out[8];
    Fill(key, v.key);
    Fill(plain, v.plain);
    Fill(cipher, v.cipher);
    DesBlock(plain, out, key, 0);
    EXPECT_EQ(Bytes(out), Bytes(cipher)) << v.source;
    DesBlock(cipher, out, key, 1);
    EXPECT_EQ(Bytes(out), Bytes(plain)) << v.source;
    // Any non-zero flag deciphers.
    DesBlock(cipher, out, key, 0x80);
    EXPECT_EQ(Bytes(out), Bytes(plain)) << v.source;
}

INSTANTIATE_TEST_SUITE_P(Published, DesKnownAnswer, testing::ValuesIn(kDesVectors));

// R. L. Rivest, "Testing implementations of DES" (1985): X0 = 9474B8E8C73BCA7D; for i = 0..15
// X(i+1) = E(key = Xi, Xi) for even i and D(key = Xi, Xi) for odd i; X16 = 1B1A2DDB4C642438.
// Every S-box entry and both key-schedule directions take part.
TEST(Des, RivestIteration) {
    uint8_t x[8];
    Fill(x, "9474B8E8C73BCA7D");
    for (int i = 0; i < 16; ++i) {
        uint8_t next[8];
        DesBlock(x, next, x, static_cast<uint8_t>(i % 2));
        std::memcpy(x, next, 8);
    }
    EXPECT_EQ(Bytes(x), Hex("1B1A2DDB4C642438"));
}

TEST(TripleDesCbc, ChainCarriesAcrossCalls) {
    uint8_t key[16], iv[8], start[8], whole[24], pieces[24];
    Fill(key, "49454D4B41455242214E4143554F5946");
    Fill(start, "0001020304050607");
    Fill(whole, "00112233445566778899AABBCCDDEEFF0123456789ABCDEF");
    std::memcpy(pieces, whole, sizeof pieces);

    std::memcpy(iv, start, 8);
    TripleDesCbc(key, iv, whole, 24, 1, 0);
    uint8_t afterWhole[8];
    std::memcpy(afterWhole, iv, 8);
    EXPECT_EQ(Bytes(afterWhole), Bytes(whole + 16, 8)) << "IV is the last ciphertext block";

    std::memcpy(iv, start, 8);
    TripleDesCbc(key, iv, pieces, 8, 1, 0);
    TripleDesCbc(key, iv, pieces + 8, 16, 1, 0);
    EXPECT_EQ(Bytes(pieces), Bytes(whole));
    EXPECT_EQ(Bytes(iv), Bytes(afterWhole));

    // Deciphering in two calls from the same IV gives back the plain text, and leaves the
    // IV at the last ciphertext block as well.
    std::memcpy(iv, start, 8);
    TripleDesCbc(key, iv, pieces, 16, 0, 1);
    TripleDesCbc(key, iv, pieces + 16, 8, 0, 1);
    EXPECT_EQ(Bytes(pieces), Hex("00112233445566778899AABBCCDDEEFF0123456789ABCDEF"));
    EXPECT_EQ(Bytes(iv), Bytes(afterWhole));
}

TEST(TripleDesCbc, LengthIsRoundedUpToWholeBlocks) {
    uint8_t key[16], data9[24], data16[24], iv9[8]{}, iv16[8]{};
    Fill(key, "0123456789ABCDEFFEDCBA9876543210");
    Fill(data9, "000102030405060708090A0B0C0D0E0F1011121314151617");
    std::memcpy(data16, data9, sizeof data16);
    TripleDesCbc(key, iv9, data9, 9, 1, 0);
    TripleDesCbc(key, iv16, data16, 16, 1, 0);
    EXPECT_EQ(Bytes(data9), Bytes(data16));
    EXPECT_EQ(Bytes(iv9), Bytes(iv16));
    EXPECT_EQ(Bytes(data9 + 16, 8), Hex("1011121314151617")) << "third block untouched";
}

TEST(TripleDesCbc, LengthZeroChangesNothing) {
    uint8_t key[16], iv[8], data[8];
    Fill(key, "0123456789ABCDEFFEDCBA9876543210");
    Fill(iv, "A5A5A5A5A5A5A5A5");
    Fill(data, "0011223344556677");
    for (const uint8_t chaining : {0, 1}) {
        for (const uint8_t direction : {0, 1}) {
            TripleDesCbc(key, iv, data, 0, chaining, direction);
            EXPECT_EQ(Bytes(iv), Hex("A5A5A5A5A5A5A5A5"));
            EXPECT_EQ(Bytes(data), Hex("0011223344556677"));
        }
    }
}

}  // namespace
}  // namespace tessel
