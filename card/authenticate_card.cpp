#include <cstring>

#include "card/secure_wipe.h"
#include "card/triple_des.h"
#include "card/vexa_lib.h"

namespace tessel {

namespace {

constexpr uint8_t kAuthenticate = 0x1A;
constexpr uint8_t kKeyNumber = 0x00;
constexpr uint8_t kMoreFrames = 0xAF;
constexpr uint8_t kSendChaining = 1;
constexpr uint8_t kReceiveChaining = 0;
constexpr uint8_t kEncipher = 0;
constexpr uint8_t kDecipher = 1;

// Bytes 1 to 7, then byte 0.
void RotateLeftOneByte(const uint8_t (&in)[8], uint8_t (&out)[8]) {
    std::memcpy(out, in + 1, 7);
    out[7] = in[0];
}

// Everything one authentication holds; wiped whichever way it ends.
struct Secrets {
    uint8_t Iv[8]{};
    uint8_t RndA[8]{};
    uint8_t RndB[8]{};
    uint8_t Rotated[8]{};
    uint8_t Message[17]{};
    uint8_t Answer[32]{};
    ~Secrets() { SecureWipe(*this); }
};

}  // namespace

uint8_t TVexaLib::AuthenticateCard(const uint8_t (&key)[16]) {
    Secrets s;

    const uint8_t first[2] = {kAuthenticate, kKeyNumber};
    const uint8_t status = Transceive(first, sizeof first, s.Answer);
    if (status != 0) return status;
    if (s.Answer[0] != kMoreFrames) return s.Answer[0] == 0 ? kProofMismatch : s.Answer[0];

    // One CBC chain runs through all three cipher steps, starting from zero.
    std::memcpy(s.RndB, s.Answer + 1, sizeof s.RndB);
    TripleDesCbc(key, s.Iv, s.RndB, sizeof s.RndB, kReceiveChaining, kDecipher);

    if (!random_.Fill(s.RndA, sizeof s.RndA)) return kNoChallenge;

    s.Message[0] = kMoreFrames;
    std::memcpy(s.Message + 1, s.RndA, sizeof s.RndA);
    RotateLeftOneByte(s.RndB, s.Rotated);
    std::memcpy(s.Message + 9, s.Rotated, sizeof s.Rotated);
    TripleDesCbc(key, s.Iv, s.Message + 1, 16, kSendChaining, kEncipher);

    // Neither the status nor the first byte matters: a card that refused leaves no fresh
    // proof, and the comparison below fails.
    (void)Transceive(s.Message, sizeof s.Message, s.Answer);

    uint8_t* proof = s.Answer + 1;
    TripleDesCbc(key, s.Iv, proof, 8, kReceiveChaining, kDecipher);
    RotateLeftOneByte(s.RndA, s.Rotated);
    uint8_t difference = 0;
    for (size_t i = 0; i < sizeof s.Rotated; ++i)
        difference |= static_cast<uint8_t>(proof[i] ^ s.Rotated[i]);
    return difference == 0 ? 0 : kProofMismatch;
}

}  // namespace tessel
