// Our DES and 2-key EDE against OpenSSL's over random keys, blocks and IVs. OpenSSL is a test
// oracle only, and only on the build machine: the Windows build of the tests leaves this out.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

// The legacy DES interface is the plainest independent oracle for single DES and 2-key EDE.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include "card/triple_des.h"
#include "tests/card/hex.h"

namespace tessel {
namespace {

using test::Bytes;

// Compares our DES routines with OpenSSL's on pseudo-random inputs; the fixed seed gives every run
// the same trials, so a failing trial number can be repeated.
class OpenSslOracle : public testing::Test {
  protected:
    template <size_t N>
    void Randomise(uint8_t (&bytes)[N]) {
        // Each byte takes the low eight bits of one generator output.
        for (auto& b : bytes) b = static_cast<uint8_t>(random_());
    }
    static DES_key_schedule Schedule(const uint8_t* key) {
        DES_cblock block;
        std::memcpy(block, key, 8);
        DES_key_schedule schedule;
        // The unchecked form accepts any random key, whatever its parity bits, and does not refuse
        // weak keys.
        DES_set_key_unchecked(&block, &schedule);
        return schedule;
    }
    std::mt19937 random_{20240611};
};

TEST_F(OpenSslOracle, SingleDesOverRandomKeysAndBlocks) {
    for (int trial = 0; trial < 2000; ++trial) {
        uint8_t key[8], in[8], ours[8];
        Randomise(key);
        Randomise(in);
        DES_key_schedule schedule = Schedule(key);
        DES_cblock input, theirs;
        std::memcpy(input, in, 8);

        // Flag 0 enciphers and 1 deciphers, matching DES_ENCRYPT and DES_DECRYPT in the calls that
        // follow.
        DesBlock(in, ours, key, 0);
        DES_ecb_encrypt(&input, &theirs, &schedule, DES_ENCRYPT);
        ASSERT_EQ(Bytes(ours), Bytes(theirs, 8)) << "encipher, trial " << trial;

        DesBlock(in, ours, key, 1);
        DES_ecb_encrypt(&input, &theirs, &schedule, DES_DECRYPT);
        ASSERT_EQ(Bytes(ours), Bytes(theirs, 8)) << "decipher, trial " << trial;
    }
}

TEST_F(OpenSslOracle, TripleDesCbcOverRandomKeysIvsAndLengths) {
    for (int trial = 0; trial < 500; ++trial) {
        uint8_t key[16], iv[8], data[48];
        Randomise(key);
        Randomise(iv);
        Randomise(data);
        // Cycles through 8, 16, …, 48 bytes, so every whole-block length from one to six blocks is
        // tried; trial 7 gives 8 * (1 + 1) = 16.
        const uint8_t length = static_cast<uint8_t>(8 * (1 + trial % 6));
        DES_key_schedule k1 = Schedule(key);
        DES_key_schedule k2 = Schedule(key + 8);

        // Each direction starts again from the same data and IV, copied, so the updated IVs of
        // both sides can be compared afterwards.
        for (const int encrypt : {DES_ENCRYPT, DES_DECRYPT}) {
            uint8_t ours[48];
            std::memcpy(ours, data, sizeof ours);
            uint8_t ourIv[8];
            std::memcpy(ourIv, iv, 8);
            // Enciphering passes 1, 0 as the last two flags, and deciphering passes 0, 1.
            TripleDesCbc(key, ourIv, ours, length, encrypt == DES_ENCRYPT ? 1 : 0,
                         encrypt == DES_ENCRYPT ? 0 : 1);

            uint8_t theirs[48];
            DES_cblock theirIv;
            std::memcpy(theirIv, iv, 8);
            // The ede2 call uses k1 for the first and third DES steps and k2 for the middle one,
            // which is the 2-key EDE that a 16-byte key spells.
            DES_ede2_cbc_encrypt(data, theirs, length, &k1, &k2, &theirIv, encrypt);

            ASSERT_EQ(Bytes(ours, length), Bytes(theirs, length)) << "trial " << trial;
            // OpenSSL leaves the last ciphertext block in the IV; ours must leave the same value
            // so that chained calls agree.
            ASSERT_EQ(Bytes(ourIv), Bytes(theirIv, 8)) << "trial " << trial;
            // Bytes past the length stay as they were.
            ASSERT_EQ(Bytes(ours + length, sizeof ours - length),
                      Bytes(data + length, sizeof data - length));
        }
    }
}

TEST_F(OpenSslOracle, SameHalvesEqualSingleDes) {
    for (int trial = 0; trial < 200; ++trial) {
        // The zero IV makes CBC on a single block the same as plain EDE of that block.
        uint8_t half[8], key[16], block[8], single[8], iv[8]{};
        Randomise(half);
        Randomise(block);
        std::memcpy(key, half, 8);
        std::memcpy(key + 8, half, 8);
        DesBlock(block, single, half, 0);
        // With both halves equal, E(D(E(x))) reduces to one encipherment, because the decipher
        // undoes the first encipher.
        TripleDesCbc(key, iv, block, 8, 1, 0);
        ASSERT_EQ(Bytes(block), Bytes(single));
    }
}

}  // namespace
}  // namespace tessel
