#include "card/triple_des.h"

#include <array>
#include <cstring>

#include "card/secure_wipe.h"

// DES as FIPS 46-3 defines it. Bit positions in the tables count from 1 at the most
// significant bit of the input, as the standard prints them.
namespace tessel {

namespace {

// clang-format off
constexpr uint8_t kIp[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7,
};

constexpr uint8_t kIpInverse[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25,
};

// clang-format on

// The rounds leave L16 in the upper half and R16 in the lower one; the standard swaps the
// halves before IP^-1. Moving every entry of IP^-1 to the other half does that swap for free.
constexpr std::array<uint8_t, 64> MakeFinalPermutation() {
    std::array<uint8_t, 64> table{};
    for (size_t i = 0; i < 64; ++i) {
        const uint8_t e = kIpInverse[i];
        table[i] = static_cast<uint8_t>(e <= 32 ? e + 32 : e - 32);
    }
    return table;
}
constexpr std::array<uint8_t, 64> kFinal = MakeFinalPermutation();
static_assert(kFinal[0] == 8 && kFinal[1] == 40 && kFinal[2] == 16 && kFinal[3] == 48);

// clang-format off
constexpr uint8_t kPc1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4,
};

constexpr uint8_t kPc2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
    23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

constexpr uint8_t kExpansion[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,
    8,  9,  10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25,
    24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1,
};

constexpr uint8_t kP[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25,
};

// S1 to S8 in the standard's printed form: four rows of sixteen columns.
constexpr uint8_t kSBoxPrinted[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}},
};

// clang-format on

// Each S-box indexed directly by its 6-bit input: the row is the outer two bits, the column
// the middle four.
using SBoxes = std::array<std::array<uint8_t, 64>, 8>;
constexpr SBoxes MakeSBoxes() {
    SBoxes boxes{};
    for (size_t s = 0; s < 8; ++s) {
        for (size_t x = 0; x < 64; ++x) {
            const size_t row = ((x >> 4) & 2) | (x & 1);
            const size_t column = (x >> 1) & 0xF;
            boxes[s][x] = kSBoxPrinted[s][row][column];
        }
    }
    return boxes;
}
constexpr SBoxes kSBoxes = MakeSBoxes();

constexpr uint8_t kShift[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr uint32_t kHalfKeyMask = 0x0FFFFFFF;

// Output bit i (from the top) is input bit table[i] (1 = the top bit of an `inBits`-wide input).
uint64_t Permute(uint64_t input, unsigned inBits, const uint8_t* table, unsigned outBits) {
    uint64_t output = 0;
    for (unsigned i = 0; i < outBits; ++i) {
        output = (output << 1) | ((input >> (inBits - table[i])) & 1);
    }
    return output;
}

uint32_t RotateLeft28(uint32_t value, unsigned by) {
    return ((value << by) | (value >> (28 - by))) & kHalfKeyMask;
}

uint32_t RotateRight28(uint32_t value, unsigned by) {
    return ((value >> by) | (value << (28 - by))) & kHalfKeyMask;
}

uint32_t Feistel(uint32_t right, uint64_t subkey) {
    const uint64_t mixed = Permute(right, 32, kExpansion, 48) ^ subkey;
    uint32_t substituted = 0;
    for (unsigned s = 0; s < 8; ++s) {
        const auto six = static_cast<size_t>((mixed >> (42 - 6 * s)) & 0x3F);
        substituted = (substituted << 4) | kSBoxes[s][six];
    }
    return static_cast<uint32_t>(Permute(substituted, 32, kP, 32));
}

uint64_t Des(uint64_t block, uint64_t key, bool decipher) {
    const uint64_t permuted = Permute(block, 64, kIp, 64);
    uint32_t left = static_cast<uint32_t>(permuted >> 32);
    uint32_t right = static_cast<uint32_t>(permuted);

    const uint64_t cd = Permute(key, 64, kPc1, 56);
    uint32_t c = static_cast<uint32_t>(cd >> 28) & kHalfKeyMask;
    uint32_t d = static_cast<uint32_t>(cd) & kHalfKeyMask;

    for (unsigned round = 0; round < 16; ++round) {
        if (!decipher) {
            c = RotateLeft28(c, kShift[round]);
            d = RotateLeft28(d, kShift[round]);
        } else if (round > 0) {
            // Sixteen left rotations bring the halves back to where they began, so the
            // unrotated halves give the last subkey and walking right gives the others.
            c = RotateRight28(c, kShift[round]);
            d = RotateRight28(d, kShift[round]);
        }
        uint64_t subkey = Permute((static_cast<uint64_t>(c) << 28) | d, 56, kPc2, 48);
        const uint32_t next = left ^ Feistel(right, subkey);
        left = right;
        right = next;
        SecureWipe(subkey);
    }
    SecureWipe(c);
    SecureWipe(d);

    const uint64_t joined = (static_cast<uint64_t>(left) << 32) | right;
    return Permute(joined, 64, kFinal.data(), 64);
}

uint64_t Load(const uint8_t* bytes) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | bytes[i];
    return value;
}

void Store(uint64_t value, uint8_t* bytes) {
    for (int i = 7; i >= 0; --i) {
        bytes[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

}  // namespace

void DesBlock(const uint8_t (&in)[8], uint8_t (&out)[8], const uint8_t (&key)[8],
              uint8_t decipher) {
    uint64_t k = Load(key);
    Store(Des(Load(in), k, decipher != 0), out);
    SecureWipe(k);
}

void TripleDesCbc(const uint8_t (&key)[16], uint8_t (&iv)[8], uint8_t* data, uint8_t length,
                  uint8_t chaining, uint8_t direction) {
    const bool send = chaining == 1;
    const bool encipher = direction == 0;
    uint64_t k1 = Load(key);
    uint64_t k2 = Load(key + 8);
    // The last block is always processed whole: a length of 9 covers 16 bytes.
    for (uint32_t offset = 0; offset < length; offset += 8) {
        uint8_t* block = data + offset;
        // Receive chaining needs the ciphertext block as it came in.
        uint8_t kept[8];
        std::memcpy(kept, block, 8);
        if (send) {
            for (int i = 0; i < 8; ++i) block[i] ^= iv[i];
        }
        uint64_t value = Load(block);
        if (encipher) {
            value = Des(Des(Des(value, k1, false), k2, true), k1, false);
        } else {
            value = Des(Des(Des(value, k1, true), k2, false), k1, true);
        }
        Store(value, block);
        SecureWipe(value);
        if (send) {
            std::memcpy(iv, block, 8);
        } else {
            for (int i = 0; i < 8; ++i) block[i] ^= iv[i];
            std::memcpy(iv, kept, 8);
        }
    }
    SecureWipe(k1);
    SecureWipe(k2);
}

}  // namespace tessel
