#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include "card/vexa_lib.h"
#include "tests/card/hex.h"
#include "tests/card/scripted_reader.h"
#include "tests/card/test_doubles.h"

namespace tessel {
namespace {

using test::Hex;
using R = test::ScriptedReader;
using Bytes8 = std::vector<uint8_t>;

constexpr uint8_t kCardSilent = 7;

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes8 Rotated(const Bytes8& v) {
    Bytes8 r(v.begin() + 1, v.end());
    r.push_back(v[0]);
    return r;
}

// The card's side, worked out with OpenSSL's 2-key EDE in CBC: everything the host should send
// and everything a card holding `key` (in key order: K1 then K2) would answer.
class CardSide {
  public:
    explicit CardSide(const std::vector<uint8_t>& key) {
        DES_cblock k1, k2;
        std::memcpy(k1, key.data(), 8);
        std::memcpy(k2, key.data() + 8, 8);
        DES_set_key_unchecked(&k1, &k1_);
        DES_set_key_unchecked(&k2, &k2_);
    }
    std::vector<uint8_t> Encrypt(const std::vector<uint8_t>& plain, Bytes8 iv) {
        std::vector<uint8_t> out(plain.size());
        DES_cblock chain;
        std::memcpy(chain, iv.data(), 8);
        DES_ede2_cbc_encrypt(plain.data(), out.data(), static_cast<long>(plain.size()), &k1_, &k2_,
                             &chain, DES_ENCRYPT);
        return out;
    }
    std::vector<uint8_t> Decrypt(const std::vector<uint8_t>& cipher, Bytes8 iv) {
        std::vector<uint8_t> out(cipher.size());
        DES_cblock chain;
        std::memcpy(chain, iv.data(), 8);
        DES_ede2_cbc_encrypt(cipher.data(), out.data(), static_cast<long>(cipher.size()), &k1_,
                             &k2_, &chain, DES_DECRYPT);
        return out;
    }

  private:
    DES_key_schedule k1_, k2_;
};

// One exchange as the card would run it, step by step.
struct Exchange {
    std::vector<uint8_t> challenge;  // E(RndB), IV zero
    std::vector<uint8_t> hostPass;   // E(RndA || RndB rotated), IV = challenge
    std::vector<uint8_t> proof;      // E(RndA rotated), IV = last block of hostPass
};

Exchange Work(const std::vector<uint8_t>& key, const Bytes8& rndA, const Bytes8& rndB) {
    CardSide card(key);
    Exchange e;
    e.challenge = card.Encrypt(rndB, Bytes8(8, 0));
    e.hostPass = card.Encrypt(Join({rndA, Rotated(rndB)}), e.challenge);
    e.proof = card.Encrypt(Rotated(rndA), Bytes8(e.hostPass.end() - 8, e.hostPass.end()));
    return e;
}

class Authentication : public testing::Test {
  protected:
    void TearDown() override { EXPECT_TRUE(reader.ScriptUsedUp()) << "script not used up"; }

    uint8_t Authenticate(const std::vector<uint8_t>& key) {
        uint8_t k[16];
        std::copy(key.begin(), key.end(), k);
        return lib.AuthenticateCard(k);
    }

    // The first pass answered with `challenge`, the second expected to carry exactly
    // `hostPass` and answered with `proof`.
    void Script(const Exchange& e) {
        reader.Expect(0x4A, Hex("01 1A 00"), R::Data(Join({{0xAF}, e.challenge})));
        reader.Expect(0x4A, Join({{0x01, 0xAF}, e.hostPass}), R::Data(Join({{0x00}, e.proof})));
    }

    VirtualClock clock;
    test::ScriptedReader reader{clock};
    test::FixedRandom random;
    TVexaLib lib{reader, clock, random};
    test::RecordingView view;
};

// The chip maker's data-sheet example (MIFARE Ultralight C, the authentication example):
// the factory key, its challenge and the host's answer for a given RndA.
TEST_F(Authentication, DataSheetExample) {
    const auto key = Hex("49454D4B41455242214E4143554F5946");
    random.Add(Hex("A8AF3B256C75ED40"));
    Exchange e;
    e.challenge = Hex("577293FD2F34CA51");
    e.hostPass = Hex("0A638559FC7737F9F15D7862EBBE967A");
    e.proof = Hex("3B884FA07C137CE1");
    Script(e);
    EXPECT_EQ(Authenticate(key), 0);

    // The same numbers, worked out independently: RndB = 51E764602678DF2B and the proof
    // deciphers to RndA rotated.
    const Exchange oracle = Work(key, Hex("A8AF3B256C75ED40"), Hex("51E764602678DF2B"));
    EXPECT_EQ(oracle.challenge, e.challenge);
    EXPECT_EQ(oracle.hostPass, e.hostPass);
    EXPECT_EQ(oracle.proof, e.proof);
}

// Random keys whose halves differ, random challenges: the host's second pass must be what the
// card expects byte for byte. A wrong chaining, a rotation the wrong way or swapped key halves
// all change these bytes.
TEST_F(Authentication, SecondPassMatchesTheCardsArithmetic) {
    std::mt19937 gen(7);
    auto draw = [&](size_t n) {
        std::vector<uint8_t> v(n);
        for (auto& b : v) b = static_cast<uint8_t>(gen());
        return v;
    };
    for (int trial = 0; trial < 20; ++trial) {
        const auto key = draw(16);
        const Bytes8 rndA = draw(8), rndB = draw(8);
        random.Add(rndA);
        Script(Work(key, rndA, rndB));
        EXPECT_EQ(Authenticate(key), 0) << "trial " << trial;
    }
}

struct ProofCase {
    const char* name;
    bool rotateA;        // the card's proof is RndA rotated (right) or RndA itself (wrong)
    bool chainFromHost;  // the proof is chained from the host's last block (right) or from zero
    uint8_t result;
};

class Proof : public Authentication, public testing::WithParamInterface<ProofCase> {};

TEST_P(Proof, OnlyRndARotatedUnderTheRunningChainIsAccepted) {
    const ProofCase& c = GetParam();
    const auto key = Hex("00112233445566778899AABBCCDDEEFF");
    const Bytes8 rndA = Hex("0102030405060708"), rndB = Hex("F0E0D0C0B0A09080");
    random.Add(rndA);
    Exchange e = Work(key, rndA, rndB);
    CardSide card(key);
    const Bytes8 iv =
        c.chainFromHost ? Bytes8(e.hostPass.end() - 8, e.hostPass.end()) : Bytes8(8, 0);
    e.proof = card.Encrypt(c.rotateA ? Rotated(rndA) : rndA, iv);
    Script(e);
    EXPECT_EQ(Authenticate(key), c.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, Proof,
                         testing::Values(ProofCase{"RndARotated", true, true, 0},
                                         ProofCase{"RndAUnrotated", false, true, 102},
                                         ProofCase{"ChainRestartedAtZero", true, false, 102}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Authentication, ACardWithAnotherKeyFailsTheProof) {
    const auto ours = Hex("00112233445566778899AABBCCDDEEFF");
    // The card holds the same halves the other way round.
    const auto cards = Hex("8899AABBCCDDEEFF0011223344556677");
    const Bytes8 rndA = Hex("0102030405060708"), rndB = Hex("F0E0D0C0B0A09080");
    random.Add(rndA);
    CardSide card(cards);
    Exchange e;
    e.challenge = card.Encrypt(rndB, Bytes8(8, 0));
    // What the host sends is its own business; the card, not recognising RndB rotated, stays
    // silent.
    reader.Expect(0x4A, Hex("01 1A 00"), R::Data(Join({{0xAF}, e.challenge})));
    reader.Expect(0x4A, std::nullopt, R::Status(kCardSilent));
    EXPECT_EQ(Authenticate(ours), 102);
}

struct FirstPassCase {
    const char* name;
    R::Answer answer;
    uint8_t result;
};

class FirstPass : public Authentication, public testing::WithParamInterface<FirstPassCase> {};

TEST_P(FirstPass, EndsTheAuthenticationWithoutASecondPass) {
    const FirstPassCase& c = GetParam();
    random.Add(Hex("0102030405060708"));
    reader.Expect(0x4A, Hex("01 1A 00"), c.answer);
    EXPECT_EQ(Authenticate(Hex("00112233445566778899AABBCCDDEEFF")), c.result);
    EXPECT_EQ(reader.Requests().size(), 1u);
    EXPECT_EQ(random.Calls(), 0) << "no challenge drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstPass,
    testing::Values(FirstPassCase{"NoCard", R::Status(kCardSilent), 6},
                    FirstPassCase{"OtherReaderStatus", R::Status(0x0A), 0x0A},
                    // 0 must keep meaning "authenticated".
                    FirstPassCase{"AnswerStartsWithZero", R::Data(Hex("00 0102030405060708")), 102},
                    FirstPassCase{"AnswerStartsWithNak", R::Data(Hex("04")), 0x04}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Authentication, NoChallengeWithoutRandomBytes) {
    // FixedRandom with nothing queued fails to deliver.
    reader.Expect(0x4A, Hex("01 1A 00"), R::Data(Hex("AF 577293FD2F34CA51")));
    EXPECT_NE(Authenticate(Hex("49454D4B41455242214E4143554F5946")), 0);
    EXPECT_EQ(random.Calls(), 1);
    EXPECT_EQ(reader.Requests().size(), 1u) << "no second pass";
}

TEST_F(Authentication, AFailedSecondExchangeIsAMismatch) {
    const auto key = Hex("49454D4B41455242214E4143554F5946");
    random.Add(Hex("A8AF3B256C75ED40"));
    reader.Expect(0x4A, Hex("01 1A 00"), R::Data(Hex("AF 577293FD2F34CA51")));
    reader.Expect(0x4A, Hex("01 AF 0A638559FC7737F9F15D7862EBBE967A"), R::Status(kCardSilent));
    EXPECT_EQ(Authenticate(key), 102);
}

TEST_F(Authentication, EachRunStartsAFreshChainWithAFreshChallenge) {
    const auto key = Hex("49454D4B41455242214E4143554F5946");
    const Bytes8 rndB = Hex("51E764602678DF2B");
    const Bytes8 firstA = Hex("A8AF3B256C75ED40"), secondA = Hex("1122334455667788");
    random.Add(firstA);
    random.Add(secondA);
    // The card gives the same challenge twice; only a chain begun at zero each time reads it
    // as the same RndB and gives the expected second pass.
    Script(Work(key, firstA, rndB));
    Script(Work(key, secondA, rndB));
    EXPECT_EQ(Authenticate(key), 0);
    EXPECT_EQ(Authenticate(key), 0);
    EXPECT_EQ(random.Calls(), 2);
}

TEST_F(Authentication, KeyNeverReachesTheTrace) {
    lib.Form = &view;
    const auto key = Hex("49454D4B41455242214E4143554F5946");
    random.Add(Hex("A8AF3B256C75ED40"));
    Script(Work(key, Hex("A8AF3B256C75ED40"), Hex("51E764602678DF2B")));
    EXPECT_EQ(Authenticate(key), 0);
    ASSERT_EQ(view.trace.size(), 4u);
    EXPECT_EQ(view.trace[0], "TX 4A: 01 1A 00 ");
    EXPECT_EQ(view.trace[1], "RX 00: AF 57 72 93 FD 2F 34 CA 51 ");
    std::string all;
    for (const auto& line : view.trace) all += line;
    for (const char* piece : {"49 45 4D 4B", "21 4E 41 43", "A8 AF 3B 25", "51 E7 64 60"})
        EXPECT_EQ(all.find(piece), std::string::npos) << piece;
}

}  // namespace
}  // namespace tessel
