/*
 * Simulates an Ultralight C card. A State holding the UID, the page memory, the key and the
 * session flags sits behind a pointer, and every public method forwards to it. SelectAnswer
 * activates the card and reloads the key from its key pages; Transceive then dispatches READ,
 * WRITE and the two authentication passes. Anything unknown, malformed or refused drops the card
 * to idle, so the reader must select it again. The second authentication pass is taken only
 * straight after the first, because Transceive, Read and Write each clear the pending challenge.
 * Clone copies the whole State into a new card.
 */
#include <algorithm>
#include <cstring>
#include <random>

#include "card/triple_des.h"
#include "simulator/simulated_card.h"

namespace tessel::sim {

namespace {

constexpr uint8_t kRead = 0x30;
constexpr uint8_t kWrite = 0xA2;
constexpr uint8_t kAuthenticate = 0x1A;
constexpr uint8_t kAuthenticateMore = 0xAF;
constexpr uint8_t kAck = 0x0A;

constexpr uint8_t kLastDataPage = 43;  // READ rolls over to page 0 after this page
constexpr uint8_t kAuth0Page = 42;
constexpr uint8_t kAuth1Page = 43;
constexpr uint8_t kKeyPage = 44;
constexpr uint8_t kFactoryAuth0 = 0x30;
// Page image of the chip maker's default key.
constexpr char kFactoryKeyImage[] = "BREAKMEIFYOUCAN!";

// The eight challenge bytes come from one 64-bit draw, low byte first; each thread seeds its own
// engine once.
void RandomChallenge(uint8_t (&rndB)[8]) {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    const uint64_t value = engine();
    for (int i = 0; i < 8; ++i) rndB[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Rotates by one byte: 01 02 03 04 05 06 07 08 becomes 02 03 04 05 06 07 08 01.
void RotateLeft(const uint8_t (&in)[8], uint8_t (&out)[8]) {
    for (int i = 0; i < 8; ++i) out[i] = in[(i + 1) % 8];
}

template <size_t N>
void Wipe(uint8_t (&bytes)[N]) {
    // Writing through a volatile pointer keeps the compiler from dropping the zeroing as a dead
    // store.
    volatile uint8_t* p = bytes;
    for (size_t i = 0; i < N; ++i) p[i] = 0;
}

}  // namespace

struct UltralightC::State {
    std::array<uint8_t, 7> uid{};
    std::array<std::array<uint8_t, 4>, kPages> pages{};
    // The key authentication uses: taken from the key pages when the card is selected.
    uint8_t key[16]{};
    bool active = false;
    bool authenticated = false;
    // True only between a first pass and the next command.
    bool challengeSent = false;
    uint8_t rndB[8]{};
    uint8_t lastCipher[8]{};
    // Counts accepted writes, including lock-byte writes that change nothing.
    size_t writes = 0;
    ChallengeSource challenge = RandomChallenge;

    void LoadKeyFromPages() {
        // Each half of the key is stored in reverse byte order.
        for (int i = 0; i < 8; ++i) {
            // Key bytes 0..3 are page 45 read from byte 3 down, 4..7 page 44, 8..11 page 47 and
            // 12..15 page 46.
            key[i] = pages[kKeyPage + 1 - i / 4][3 - i % 4];
            key[8 + i] = pages[kKeyPage + 3 - i / 4][3 - i % 4];
        }
    }

    // Ends the session: authentication and any pending challenge are lost, so a fresh select is
    // needed.
    void Idle() {
        active = false;
        authenticated = false;
        challengeSent = false;
        Wipe(rndB);
    }

    [[nodiscard]] uint8_t Auth0() const { return pages[kAuth0Page][0]; }
    // With AUTH1 bit 0 set, reads stay open and Auth0 limits only writes.
    [[nodiscard]] bool ReadsProtected() const { return (pages[kAuth1Page][0] & 0x01) == 0; }
    // With the factory Auth0 of 0x30 every page up to 43 reads without authentication; the key
    // pages never read back.
    [[nodiscard]] bool Readable(uint8_t page) const {
        return page <= kLastDataPage && (authenticated || !ReadsProtected() || page < Auth0());
    }
    [[nodiscard]] bool Writable(uint8_t page) const {
        // Pages 0 and 1 (UID) never take writes.
        return page >= 2 && page < kPages && (authenticated || page < Auth0());
    }

    std::optional<std::array<uint8_t, 16>> Read(uint8_t page) {
        if (!active || !Readable(page)) {
            Idle();
            return std::nullopt;
        }
        std::array<uint8_t, 16> out{};
        // With reads protected and Auth0 at 16, READ of page 14 unauthenticated returns pages 14,
        // 15, 0 and 1.
        uint8_t p = page;
        for (int i = 0; i < 4; ++i) {
            std::copy(pages[p].begin(), pages[p].end(), out.begin() + 4 * i);
            // Past the last page it may show, the card wraps to page 0.
            p = static_cast<uint8_t>(p + 1);
            if (!Readable(p)) p = 0;
        }
        return out;
    }

    bool Write(uint8_t page, const uint8_t (&data)[4]) {
        if (!active || !Writable(page)) {
            Idle();
            return false;
        }
        auto& target = pages[page];
        // Bytes 0 and 1 of page 2 are ignored.
        if (page == 2) {
            // BCC1 and the internal byte are fixed; the lock bytes can only be set.
            target[2] |= data[2];
            target[3] |= data[3];
        } else if (page == 3) {
            // One-time programmable bits.
            for (int i = 0; i < 4; ++i) target[i] |= data[i];
        } else {
            std::copy(data, data + 4, target.begin());
        }
        ++writes;
        return true;
    }

    // RndB goes through TripleDesCbc with a zero IV; its result is kept as the chain for the
    // second pass and sent after 0xAF.
    std::optional<std::vector<uint8_t>> FirstPass() {
        // A new first pass withdraws any earlier authentication.
        authenticated = false;
        challenge(rndB);
        uint8_t iv[8]{};
        uint8_t cipher[8];
        std::memcpy(cipher, rndB, 8);
        TripleDesCbc(key, iv, cipher, 8, 1, 0);
        std::memcpy(lastCipher, cipher, 8);
        challengeSent = true;
        std::vector<uint8_t> answer{kAuthenticateMore};
        answer.insert(answer.end(), cipher, cipher + 8);
        return answer;
    }

    // Runs the host's 16 bytes through TripleDesCbc chained from the sent challenge; the first
    // half is RndA and the second must equal RndB rotated, otherwise the card goes idle and stays
    // silent.
    std::optional<std::vector<uint8_t>> SecondPass(const uint8_t* proof) {
        uint8_t plain[16];
        std::memcpy(plain, proof, 16);
        uint8_t iv[8];
        std::memcpy(iv, lastCipher, 8);
        TripleDesCbc(key, iv, plain, 16, 0, 1);

        uint8_t rndA[8];
        uint8_t expected[8];
        std::memcpy(rndA, plain, 8);
        RotateLeft(rndB, expected);
        const bool match = std::memcmp(plain + 8, expected, 8) == 0;
        Wipe(plain);
        Wipe(expected);
        if (!match) {
            Wipe(rndA);
            Idle();
            return std::nullopt;
        }

        uint8_t answerBlock[8];
        RotateLeft(rndA, answerBlock);
        Wipe(rndA);
        // The chain continues from the last block the host sent, not from the challenge.
        std::memcpy(iv, proof + 8, 8);
        TripleDesCbc(key, iv, answerBlock, 8, 1, 0);
        challengeSent = false;
        Wipe(rndB);
        authenticated = true;
        std::vector<uint8_t> answer{0x00};
        answer.insert(answer.end(), answerBlock, answerBlock + 8);
        return answer;
    }
};

UltralightC::UltralightC(const std::array<uint8_t, 7>& uid) : state_(std::make_shared<State>()) {
    State& s = *state_;
    s.uid = uid;
    // BCC0 is 0x88 xor the first three UID bytes; page 2 byte 0 is BCC1, the xor of the other
    // four.
    s.pages[0] = {uid[0], uid[1], uid[2], static_cast<uint8_t>(0x88 ^ uid[0] ^ uid[1] ^ uid[2])};
    s.pages[1] = {uid[3], uid[4], uid[5], uid[6]};
    s.pages[2] = {static_cast<uint8_t>(uid[3] ^ uid[4] ^ uid[5] ^ uid[6]), 0x48, 0x00, 0x00};
    s.pages[kAuth0Page][0] = kFactoryAuth0;
    // The image is stored in page order; LoadKeyFromPages then reads each half back reversed.
    for (int i = 0; i < 16; ++i)
        s.pages[kKeyPage + i / 4][i % 4] = static_cast<uint8_t>(kFactoryKeyImage[i]);
    s.LoadKeyFromPages();
}

std::vector<uint8_t> UltralightC::SelectAnswer() {
    State& s = *state_;
    s.Idle();
    s.active = true;
    // Key pages written since the last select take effect only here.
    s.LoadKeyFromPages();
    // ATQA 0x0044, SAK 0x00, then the UID. Sized once: growing a three-byte vector here makes
    // GCC 12 at -O3 warn of a copy out of bounds that cannot happen.
    std::vector<uint8_t> answer(3 + s.uid.size());
    answer[0] = 0x44;
    std::copy(s.uid.begin(), s.uid.end(), answer.begin() + 3);
    return answer;
}

std::optional<std::vector<uint8_t>> UltralightC::Transceive(const uint8_t* bytes, size_t length) {
    State& s = *state_;
    if (s.active && length > 0) {
        // Read before clearing: any command, even a failing one, ends a pending challenge.
        const bool midAuthentication = s.challengeSent;
        s.challengeSent = false;
        switch (bytes[0]) {
            case kRead:
                if (length == 2) {
                    auto pages = s.Read(bytes[1]);
                    if (!pages) return std::nullopt;
                    return std::vector<uint8_t>(pages->begin(), pages->end());
                }
                break;
            case kWrite:
                if (length == 6) {
                    const uint8_t data[4] = {bytes[2], bytes[3], bytes[4], bytes[5]};
                    if (!s.Write(bytes[1], data)) return std::nullopt;
                    return std::vector<uint8_t>{kAck};
                }
                break;
            case kAuthenticate:
                // Only 1A 00 starts authentication.
                if (length == 2 && bytes[1] == 0x00) return s.FirstPass();
                break;
            case kAuthenticateMore:
                // 0xAF plus the host's 16 bytes.
                if (length == 17 && midAuthentication) return s.SecondPass(bytes + 1);
                break;
            default:
                break;
        }
    }
    // GET_VERSION, HALT and anything else the card does not take all end the same way.
    s.Idle();
    return std::nullopt;
}

std::optional<std::array<uint8_t, 16>> UltralightC::Read(uint8_t page) {
    // Direct access also cancels a pending challenge, matching Transceive.
    state_->challengeSent = false;
    return state_->Read(page);
}

bool UltralightC::Write(uint8_t page, const uint8_t (&data)[4]) {
    state_->challengeSent = false;
    return state_->Write(page, data);
}

void UltralightC::Reset() { state_->Idle(); }

std::unique_ptr<SimulatedCard> UltralightC::Clone() const {
    // The constructor gives the copy its own State, which is then overwritten, so later changes to
    // either card do not reach the other.
    auto copy = std::make_unique<UltralightC>(state_->uid);
    *copy->state_ = *state_;
    return copy;
}

std::array<uint8_t, 4> UltralightC::Page(uint8_t page) const {
    // Pages past the end read as zeros rather than failing.
    return page < kPages ? state_->pages[page] : std::array<uint8_t, 4>{};
}

void UltralightC::SetPage(uint8_t page, const std::array<uint8_t, 4>& data) {
    if (page < kPages) state_->pages[page] = data;
}

// Inverse of LoadKeyFromPages, so the key loaded afterwards equals keyOrder; the key takes effect
// at once, unlike a page write.
void UltralightC::SetKey(const std::array<uint8_t, 16>& keyOrder) {
    for (int i = 0; i < 8; ++i) {
        state_->pages[kKeyPage + 1 - i / 4][3 - i % 4] = keyOrder[i];
        state_->pages[kKeyPage + 3 - i / 4][3 - i % 4] = keyOrder[8 + i];
    }
    state_->LoadKeyFromPages();
}

bool UltralightC::Authenticated() const { return state_->authenticated; }

void UltralightC::SetChallengeSource(ChallengeSource source) {
    // An empty source falls back to the random one.
    state_->challenge = source ? std::move(source) : ChallengeSource(RandomChallenge);
}

size_t UltralightC::WriteCount() const { return state_->writes; }

}  // namespace tessel::sim
