#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include "card/prepare_card.h"
#include "simulator/simulated_card.h"
#include "tests/card/hex.h"
#include "tests/card/simulated_bench.h"
#include "tests/card/test_doubles.h"

namespace tessel {
namespace {

using test::Hex;

// The chip maker's default key in key order: "BREAKMEIFYOUCAN!" with each half reversed.
constexpr uint8_t kFactoryKey[16] = {0x49, 0x45, 0x4D, 0x4B, 0x41, 0x45, 0x52, 0x42,
                                     0x21, 0x4E, 0x41, 0x43, 0x55, 0x4F, 0x59, 0x46};

class SimulatedUltralightC : public testing::Test {
  protected:
    SimulatedUltralightC() { bench.reader.LayCard(std::make_unique<sim::UltralightC>(card)); }

    uint8_t Prepare() { return PrepareCard(bench.lib, label); }

    // Copies share one card: `card` shows what the one on the reader went through.
    sim::UltralightC card;
    test::SimulatedBench bench;
    test::RecordingLabel label;
};

TEST_F(SimulatedUltralightC, TheRightKeyAuthenticates) {
    ASSERT_EQ(Prepare(), 0);
    EXPECT_EQ(bench.lib.AuthenticateCard(kFactoryKey), 0);
    EXPECT_TRUE(card.Authenticated());
}

TEST_F(SimulatedUltralightC, AWrongKeyIsAMismatch) {
    ASSERT_EQ(Prepare(), 0);
    uint8_t wrong[16];
    std::memcpy(wrong, kFactoryKey, 16);
    wrong[15] ^= 0x02;  // a key bit, not a parity bit
    EXPECT_EQ(bench.lib.AuthenticateCard(wrong), 102);
    EXPECT_FALSE(card.Authenticated());
}

TEST_F(SimulatedUltralightC, SwappedKeyHalvesAreAnotherKey) {
    ASSERT_EQ(Prepare(), 0);
    uint8_t swapped[16];
    std::memcpy(swapped, kFactoryKey + 8, 8);
    std::memcpy(swapped + 8, kFactoryKey, 8);
    EXPECT_EQ(bench.lib.AuthenticateCard(swapped), 102);
}

TEST_F(SimulatedUltralightC, NoCardEndsAtTheFirstPass) {
    bench.reader.TakeCard();
    EXPECT_EQ(bench.lib.AuthenticateCard(kFactoryKey), 6);
    EXPECT_EQ(bench.reader.Requests().size(), 1u);
}

// Both runs get the same challenge from the card; only a chain that starts from zero each time
// reads it as the same RndB. The host's RndA, recovered from what it sent, must differ.
TEST_F(SimulatedUltralightC, TwoRunsInARowUseFreshChallengesFromAZeroChain) {
    const auto rndB = Hex("0011223344556677");
    card.SetChallengeSource([&](uint8_t(&out)[8]) { std::copy(rndB.begin(), rndB.end(), out); });

    std::vector<std::vector<uint8_t>> rndAs;
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(Prepare(), 0);
        bench.reader.ClearRequests();
        ASSERT_EQ(bench.lib.AuthenticateCard(kFactoryKey), 0) << "run " << run;
        const auto requests = bench.reader.Requests();
        ASSERT_EQ(requests.size(), 2u);
        const auto& second = requests[1].Data;  // 01 AF, then 16 enciphered bytes
        ASSERT_EQ(second.size(), 18u);

        // Undo the host's encipherment with OpenSSL: IV = the challenge as the card sent it.
        DES_cblock k1, k2, iv;
        std::memcpy(k1, kFactoryKey, 8);
        std::memcpy(k2, kFactoryKey + 8, 8);
        DES_key_schedule s1, s2;
        DES_set_key_unchecked(&k1, &s1);
        DES_set_key_unchecked(&k2, &s2);
        uint8_t challenge[8];
        std::memset(iv, 0, 8);
        DES_ede2_cbc_encrypt(rndB.data(), challenge, 8, &s1, &s2, &iv, DES_ENCRYPT);
        std::memcpy(iv, challenge, 8);
        uint8_t plain[16];
        DES_ede2_cbc_encrypt(second.data() + 2, plain, 16, &s1, &s2, &iv, DES_DECRYPT);
        EXPECT_EQ(std::vector<uint8_t>(plain + 8, plain + 16), Hex("1122334455667700"));
        rndAs.emplace_back(plain, plain + 8);
    }
    EXPECT_NE(rndAs[0], rndAs[1]);
}

// A new key goes to pages 44-47 as its page image (each half reversed) and counts from the
// next select on.
TEST_F(SimulatedUltralightC, ANewKeyWrittenAsItsPageImageHoldsAfterTheNextSelect) {
    const auto newKey = Hex("0102030405060708 1112131415161718");
    ASSERT_EQ(Prepare(), 0);
    ASSERT_EQ(bench.lib.AuthenticateCard(kFactoryKey), 0);
    uint8_t image[16];
    for (int i = 0; i < 8; ++i) {
        image[i] = newKey[7 - i];
        image[8 + i] = newKey[15 - i];
    }
    ASSERT_EQ(bench.lib.WritePages(44, image), 0);

    uint8_t key[16];
    std::copy(newKey.begin(), newKey.end(), key);
    ASSERT_EQ(Prepare(), 0);
    EXPECT_EQ(bench.lib.AuthenticateCard(kFactoryKey), 102);
    ASSERT_EQ(Prepare(), 0);
    EXPECT_EQ(bench.lib.AuthenticateCard(key), 0);
}

}  // namespace
}  // namespace tessel
