/*
 * Tests UltralightC on its own: its factory page layout, four-page reads that wrap, write-only key
 * pages, the page 42 and 43 settings that put pages behind authentication, and the three-pass
 * authentication driven from the host side by HostAuthenticates. A refused or out-of-turn command
 * gets no answer and sends the card idle, ending any authentication, so tests select again before
 * the next step. Copies of an UltralightC share one card, while Clone makes an independent one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "card/triple_des.h"
#include "simulator/simulated_card.h"

namespace tessel::sim {
namespace {

using Bytes = std::vector<uint8_t>;
using Page = std::array<uint8_t, 4>;
using Key = std::array<uint8_t, 16>;

// The chip maker's default key in key order (its page image reads "BREAKMEIFYOUCAN!").
const Key kFactoryKey = {0x49, 0x45, 0x4D, 0x4B, 0x41, 0x45, 0x52, 0x42,
                         0x21, 0x4E, 0x41, 0x43, 0x55, 0x4F, 0x59, 0x46};
const Key kOtherKey = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                       0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

// Parses two hex digits at a time; an odd trailing digit is skipped because the loop needs i + 1 <
// size.
Bytes Hex(const std::string& text) {
    Bytes out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

Page P(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return {a, b, c, d}; }

// The key's page image as the system writes it: each half reversed.
std::array<Page, 4> KeyImage(const Key& k) {
    // For kOtherKey, the second page comes out as 33 22 11 00, key bytes 3 down to 0.
    return {P(k[7], k[6], k[5], k[4]), P(k[3], k[2], k[1], k[0]), P(k[15], k[14], k[13], k[12]),
            P(k[11], k[10], k[9], k[8])};
}

std::optional<Bytes> Send(UltralightC& card, const Bytes& bytes) {
    return card.Transceive(bytes.data(), bytes.size());
}

// The reader's side of the three-pass authentication with a fixed RndA; true when the card
// accepted the proof and proved the key in turn.
bool HostAuthenticates(UltralightC& card, const Key& keyOrder) {
    uint8_t key[16];
    std::memcpy(key, keyOrder.data(), 16);
    // Step one must answer 0xAF and eight bytes; the call below recovers RndB from them with the
    // key.
    const auto first = Send(card, {0x1A, 0x00});
    if (!first || first->size() != 9 || (*first)[0] != 0xAF) return false;
    uint8_t iv[8]{};
    uint8_t rndB[8];
    std::memcpy(rndB, first->data() + 1, 8);
    TripleDesCbc(key, iv, rndB, 8, 0, 1);
    const uint8_t rndA[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t message[16];
    std::memcpy(message, rndA, 8);
    // The message is RndA followed by RndB rotated left one byte: b0..b7 becomes b1..b7 b0.
    for (int i = 0; i < 8; ++i) message[8 + i] = rndB[(i + 1) % 8];
    TripleDesCbc(key, iv, message, 16, 1, 0);
    Bytes second{0xAF};
    second.insert(second.end(), message, message + 16);
    const auto proof = Send(card, second);
    if (!proof || proof->size() != 9 || (*proof)[0] != 0x00) return false;
    uint8_t answer[8];
    std::memcpy(answer, proof->data() + 1, 8);
    TripleDesCbc(key, iv, answer, 8, 0, 1);
    // The card's proof must be RndA rotated the same way; for RndA 01..08 that is 02 03 04 05 06
    // 07 08 01.
    for (int i = 0; i < 8; ++i)
        if (answer[i] != rndA[(i + 1) % 8]) return false;
    return true;
}

class UltralightCTest : public ::testing::Test {
  protected:
    // UID 04 A1 B2 C3 D4 E5 F6, selected at construction because an idle card answers nothing.
    UltralightCTest() : card({0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}) { Select(); }
    void Select() { ASSERT_EQ(card.SelectAnswer().size(), 10u); }
    std::optional<Bytes> ReadPages(uint8_t page) {
        auto r = card.Read(page);
        if (!r) return std::nullopt;
        return Bytes(r->begin(), r->end());
    }
    bool Write(uint8_t page, const Page& data) {
        const uint8_t bytes[4] = {data[0], data[1], data[2], data[3]};
        return card.Write(page, bytes);
    }
    static Bytes Pages(std::initializer_list<Page> pages) {
        Bytes out;
        for (const auto& p : pages) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    // Byte 0 of page 42 sets the first page that needs authentication. Byte 0 of page 43 is 0 to
    // protect reads and writes, or 1 to protect writes only, as the cases below show.
    void Protect(uint8_t auth0, uint8_t auth1) {
        card.SetPage(42, P(auth0, 0, 0, 0));
        card.SetPage(43, P(auth1, 0, 0, 0));
    }

    UltralightC card;
};

TEST_F(UltralightCTest, FactoryStateHasUidWithCheckBytesOpenMemoryAndTheDefaultKey) {
    EXPECT_EQ(card.SelectAnswer(),
              (Bytes{0x44, 0x00, 0x00, 0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}));
    // Page 0 ends with the XOR of 0x88 and the first three UID bytes, here 0x9F; page 2 starts
    // with the XOR of the last four, here 0x04.
    EXPECT_EQ(card.Page(0), P(0x04, 0xA1, 0xB2, 0x88 ^ 0x04 ^ 0xA1 ^ 0xB2));
    EXPECT_EQ(card.Page(1), P(0xC3, 0xD4, 0xE5, 0xF6));
    EXPECT_EQ(card.Page(2)[0], 0xC3 ^ 0xD4 ^ 0xE5 ^ 0xF6);
    // Page 42 defaults to 0x30 (48), past the last page 47, which fits the open memory checked
    // below.
    EXPECT_EQ(card.Page(42), P(0x30, 0, 0, 0));
    EXPECT_EQ(card.Page(43), P(0, 0, 0, 0));
    std::string image;
    for (uint8_t page = 44; page < 48; ++page)
        for (uint8_t b : card.Page(page)) image += static_cast<char>(b);
    EXPECT_EQ(image, "BREAKMEIFYOUCAN!");
    EXPECT_EQ(KeyImage(kFactoryKey)[0], card.Page(44));
    for (uint8_t page = 4; page < 40; ++page)
        EXPECT_EQ(card.Page(page), P(0, 0, 0, 0)) << int(page);
    EXPECT_TRUE(HostAuthenticates(card, kFactoryKey));
}

TEST_F(UltralightCTest, ReadReturnsFourPagesAndRollsOverBeforeTheKey) {
    for (uint8_t page = 0; page < 44; ++page) card.SetPage(page, P(page, page, page, page));
    card.SetPage(42, P(0x30, 0x42, 0x42, 0x42));
    card.SetPage(43, P(0x00, 0x43, 0x43, 0x43));
    const Page p42 = card.Page(42), p43 = card.Page(43);
    struct Case {
        uint8_t First;
        Bytes Expected;
    };
    const std::vector<Case> cases = {
        {4, Pages({P(4, 4, 4, 4), P(5, 5, 5, 5), P(6, 6, 6, 6), P(7, 7, 7, 7)})},
        {40, Pages({P(40, 40, 40, 40), P(41, 41, 41, 41), p42, p43})},
        {41, Pages({P(41, 41, 41, 41), p42, p43, P(0, 0, 0, 0)})},
        {43, Pages({p43, P(0, 0, 0, 0), P(1, 1, 1, 1), P(2, 2, 2, 2)})},
    };
    // Reads roll over after page 43 to page 0 and never reach the key pages: a read from 41 gives
    // pages 41, 42, 43 and 0.
    for (const auto& c : cases) EXPECT_EQ(ReadPages(c.First), c.Expected) << int(c.First);
}

TEST_F(UltralightCTest, KeyPagesAreWriteOnly) {
    for (uint8_t page : {44, 45, 46, 47, 48, 200}) {
        EXPECT_EQ(ReadPages(page), std::nullopt) << int(page);
        // A refused read leaves the card idle, so each page needs a new select.
        Select();
    }
    // A key page can be written, as card.Page shows, but reading it back stays refused.
    EXPECT_TRUE(Write(44, P(1, 2, 3, 4)));
    EXPECT_EQ(card.Page(44), P(1, 2, 3, 4));
    EXPECT_EQ(ReadPages(44), std::nullopt);
}

TEST_F(UltralightCTest, Auth0AndAuth1DecideWhatNeedsAuthentication) {
    struct Case {
        const char* Name;
        uint8_t Auth1;
        bool Authenticate;
        bool ReadProtected;  // page 0x10, first page that needs authentication
        bool WriteProtected;
    };
    const std::vector<Case> cases = {
        {"reads and writes protected", 0x00, false, true, true},
        {"only writes protected", 0x01, false, false, true},
        {"authenticated, reads and writes", 0x00, true, false, false},
        {"authenticated, writes", 0x01, true, false, false},
    };
    for (const auto& c : cases) {
        Protect(0x10, c.Auth1);
        Select();
        if (c.Authenticate) {
            ASSERT_TRUE(HostAuthenticates(card, kFactoryKey)) << c.Name;
        }
        // The page before the protected area is always open.
        EXPECT_TRUE(Write(0x0F, P(0x0F, 0, 0, 0))) << c.Name;
        EXPECT_EQ(ReadPages(0x10).has_value(), !c.ReadProtected) << c.Name;
        // The read of page 0x10 may have been refused, which ends authentication, so the case
        // selects and authenticates again before the write.
        Select();
        if (c.Authenticate) {
            ASSERT_TRUE(HostAuthenticates(card, kFactoryKey)) << c.Name;
        }
        EXPECT_EQ(Write(0x10, P(0x10, 0, 0, 0)), !c.WriteProtected) << c.Name;
    }
}

TEST_F(UltralightCTest, ReadStartingOpenWrapsAtTheProtectedArea) {
    Protect(0x10, 0x00);
    card.SetPage(0x0E, P(0xE, 0xE, 0xE, 0xE));
    card.SetPage(0x10, P(0xAA, 0xAA, 0xAA, 0xAA));
    Select();
    // Without authentication, the read from 0x0E wraps to page 0 at the protected page 0x10 rather
    // than showing it.
    EXPECT_EQ(ReadPages(0x0E),
              Pages({P(0xE, 0xE, 0xE, 0xE), card.Page(0x0F), card.Page(0), card.Page(1)}));
    // Once authenticated, the same read runs on through pages 0x10 and 0x11.
    ASSERT_TRUE(HostAuthenticates(card, kFactoryKey));
    EXPECT_EQ(ReadPages(0x0E), Pages({P(0xE, 0xE, 0xE, 0xE), card.Page(0x0F),
                                      P(0xAA, 0xAA, 0xAA, 0xAA), card.Page(0x11)}));
}

TEST_F(UltralightCTest, RefusedCommandSendsTheCardIdleAndEndsAuthentication) {
    Protect(0x10, 0x00);
    Select();
    ASSERT_TRUE(HostAuthenticates(card, kFactoryKey));
    // Among them are a read of key page 0x2C (44), 0x1A with 01 instead of 00, a read without its
    // page, and an empty command.
    const std::vector<Bytes> refused = {
        {0x60}, {0x30, 0x2C}, {0xA2, 0x00, 1, 2, 3, 4}, {0x1A, 0x01}, {0x50, 0x00}, {0x30}, {}};
    for (const auto& command : refused) {
        EXPECT_EQ(Send(card, command), std::nullopt) << command.size();
        EXPECT_FALSE(card.Authenticated());
        // Idle: even an ordinary read of an open page gets no answer.
        EXPECT_EQ(ReadPages(0x04), std::nullopt);
        EXPECT_FALSE(Write(0x04, P(1, 1, 1, 1)));
        Select();
        EXPECT_TRUE(ReadPages(0x04).has_value());
        // A new select makes open pages readable again but does not restore authentication, so
        // protected page 0x10 stays refused.
        EXPECT_EQ(ReadPages(0x10), std::nullopt) << "authentication survived a refusal";
        Select();
        ASSERT_TRUE(HostAuthenticates(card, kFactoryKey));
    }
    // Reset alone leaves the card idle; it answers again only after a select.
    card.Reset();
    EXPECT_EQ(ReadPages(0x04), std::nullopt);
}

TEST_F(UltralightCTest, AuthenticationHoldsUntilTheNextSelect) {
    Protect(0x04, 0x00);
    Select();
    ASSERT_TRUE(HostAuthenticates(card, kFactoryKey));
    // Authentication lets protected reads and writes through and survives them; only the next
    // select ends it.
    EXPECT_TRUE(ReadPages(0x20).has_value());
    EXPECT_TRUE(Write(0x20, P(1, 2, 3, 4)));
    EXPECT_TRUE(card.Authenticated());
    Select();
    EXPECT_FALSE(card.Authenticated());
    EXPECT_EQ(ReadPages(0x20), std::nullopt);
}

TEST_F(UltralightCTest, NewKeyCountsOnlyAfterTheCardIsSelectedAgain) {
    const auto image = KeyImage(kOtherKey);
    for (uint8_t i = 0; i < 4; ++i) ASSERT_TRUE(Write(static_cast<uint8_t>(44 + i), image[i]));
    // The new key image is written, but the old key still authenticates until the card is selected
    // again.
    EXPECT_TRUE(HostAuthenticates(card, kFactoryKey));
    Select();
    EXPECT_FALSE(HostAuthenticates(card, kFactoryKey));
    Select();
    EXPECT_TRUE(HostAuthenticates(card, kOtherKey));
}

TEST_F(UltralightCTest, SetKeyWritesThePageImage) {
    card.SetKey(kOtherKey);
    const auto image = KeyImage(kOtherKey);
    for (uint8_t i = 0; i < 4; ++i) EXPECT_EQ(card.Page(static_cast<uint8_t>(44 + i)), image[i]);
    EXPECT_EQ(card.Page(45), P(0x33, 0x22, 0x11, 0x00));
    Select();
    EXPECT_TRUE(HostAuthenticates(card, kOtherKey));
}

// The chip maker's worked example of the MIFARE Ultralight C authentication (product data
// sheet MF0ICU2), replayed from the card's side with its RndB.
TEST_F(UltralightCTest, CardSideOfThePublishedAuthenticationExample) {
    // A fixed RndB makes the card's answers the exact bytes of the published example.
    card.SetChallengeSource([](uint8_t(&rndB)[8]) {
        const Bytes b = Hex("51E764602678DF2B");
        std::copy(b.begin(), b.end(), rndB);
    });
    Select();
    Bytes expectedFirst{0xAF};
    for (uint8_t b : Hex("577293FD2F34CA51")) expectedFirst.push_back(b);
    EXPECT_EQ(Send(card, {0x1A, 0x00}), expectedFirst);

    Bytes second{0xAF};
    for (uint8_t b : Hex("0A638559FC7737F9F15D7862EBBE967A")) second.push_back(b);
    Bytes expectedProof{0x00};
    for (uint8_t b : Hex("3B884FA07C137CE1")) expectedProof.push_back(b);
    EXPECT_EQ(Send(card, second), expectedProof);
    EXPECT_TRUE(card.Authenticated());
}

TEST_F(UltralightCTest, WrongProofOrOutOfTurnStepGetsNoAnswer) {
    card.SetChallengeSource([](uint8_t(&rndB)[8]) {
        const Bytes b = Hex("51E764602678DF2B");
        std::copy(b.begin(), b.end(), rndB);
    });
    Bytes second{0xAF};
    for (uint8_t b : Hex("0A638559FC7737F9F15D7862EBBE967A")) second.push_back(b);

    // Second step without the first.
    EXPECT_EQ(Send(card, second), std::nullopt);
    Select();
    // One bit off in the host's message.
    ASSERT_TRUE(Send(card, {0x1A, 0x00}).has_value());
    Bytes wrong = second;
    // Index 16 is the last byte of the encrypted message after the leading 0xAF.
    wrong[16] ^= 0x01;
    EXPECT_EQ(Send(card, wrong), std::nullopt);
    EXPECT_FALSE(card.Authenticated());
    // The failed proof also left the card idle, so even an open page is refused.
    EXPECT_EQ(ReadPages(0x04), std::nullopt);
    Select();
    // Another command between the two steps ends the attempt.
    ASSERT_TRUE(Send(card, {0x1A, 0x00}).has_value());
    ASSERT_TRUE(ReadPages(0x04).has_value());
    // The read itself succeeds but cancels the pending first step.
    EXPECT_EQ(Send(card, second), std::nullopt);
    Select();
    // The card still holds the factory key, so kOtherKey fails.
    EXPECT_FALSE(HostAuthenticates(card, kOtherKey));
}

TEST_F(UltralightCTest, ChallengesAreFreshByDefault) {
    const auto a = Send(card, {0x1A, 0x00});
    const auto b = Send(card, {0x1A, 0x00});
    ASSERT_TRUE(a && b);
    // The default challenge source gives a new RndB each time, so two first steps differ.
    EXPECT_NE(*a, *b);
}

TEST_F(UltralightCTest, UidPagesAreFixedAndLockAndOtpBitsOnlyAdd) {
    const Page page0 = card.Page(0);
    // Pages 0 and 1 hold the fixed UID and refuse writes; each refusal idles the card, hence the
    // selects.
    EXPECT_FALSE(Write(0, P(0, 0, 0, 0)));
    Select();
    EXPECT_FALSE(Write(1, P(0, 0, 0, 0)));
    Select();
    EXPECT_EQ(card.Page(0), page0);
    const Page page2 = card.Page(2);
    EXPECT_TRUE(Write(2, P(0, 0, 0x01, 0x80)));
    EXPECT_TRUE(Write(2, P(0xFF, 0xFF, 0x02, 0x00)));
    // On page 2 the first two bytes never change and the last two OR in: 0x01 | 0x02 = 0x03 and
    // 0x80 | 0x00 = 0x80.
    EXPECT_EQ(card.Page(2), P(page2[0], page2[1], 0x03, 0x80));
    EXPECT_TRUE(Write(3, P(0x0F, 0, 0, 0)));
    EXPECT_TRUE(Write(3, P(0xF0, 0, 0, 0)));
    EXPECT_TRUE(Write(3, P(0x00, 0, 0, 0)));
    // Page 3 bits only accumulate: 0x0F | 0xF0 | 0x00 = 0xFF.
    EXPECT_EQ(card.Page(3), P(0xFF, 0, 0, 0));
    // WriteCount counts the five accepted writes, not the two refused ones.
    EXPECT_EQ(card.WriteCount(), 5u);
}

TEST_F(UltralightCTest, CopiesShareTheCardAndClonesDoNot) {
    UltralightC handle = card;
    auto clone = card.Clone();
    // `handle` is a copy, so it sees this write and the counter; the clone keeps page 8 at zero.
    ASSERT_TRUE(Write(0x08, P(8, 8, 8, 8)));
    EXPECT_EQ(handle.Page(0x08), P(8, 8, 8, 8));
    EXPECT_EQ(handle.WriteCount(), 1u);
    // The clone must be selected before it will answer a read.
    ASSERT_EQ(clone->SelectAnswer().size(), 10u);
    const auto cloned = clone->Read(0x08);
    ASSERT_TRUE(cloned.has_value());
    EXPECT_EQ((*cloned)[0], 0);
}

}  // namespace
}  // namespace tessel::sim
