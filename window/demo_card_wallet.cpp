/*
 * Keeps the demo's virtual cards, each in a slot that has a face (id, kind, UID) and the card's
 * body. When a card is laid, its body moves into the simulated reader and onReader_ remembers its
 * id. When it is taken off, the body comes back to the slot. Descriptions of an Ultralight C add
 * what its unmasked pages hold, as classified by DemoCardContents from page ranges alone.
 */
#include "window/demo_card_wallet.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "card/secure_wipe.h"

namespace tessel {

namespace {

// The chip maker's code first, then "DEMO", then a count, so that a card is known again.
constexpr std::array<uint8_t, 5> kUidStem = {0x04, 0x44, 0x45, 0x4D, 0x4F};

// Writes two upper-case hex digits per byte, so {0x04, 0xA1} gives "04A1". The three-char buffer
// holds two digits plus snprintf's terminator.
std::string HexDigits(const uint8_t* bytes, size_t length) {
    std::string text;
    char digits[3];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

// The identity the card gives when selected: the answer's bytes after the two leading ones
// and the SAK. Selecting a card lying in the wallet touches nothing the reader sees.
std::string UidOf(sim::SimulatedCard& card) {
    const std::vector<uint8_t> answer = card.SelectAnswer();
    card.Reset();
    // With three bytes or fewer nothing follows the two leading bytes and the SAK, so the UID is
    // given as "?".
    if (answer.size() <= 3) return "?";
    return HexDigits(answer.data() + 3, answer.size() - 3);
}

const char* KindName(CardWallet::Kind kind) {
    switch (kind) {
        case CardWallet::Kind::UltralightC:
            return "Ultralight C";
        case CardWallet::Kind::Classic:
            return "MIFARE Classic";
        case CardWallet::Kind::UltralightEv1:
            return "Ultralight EV1";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

// Value-initialised, so a masked page stays all zeros and never carries the card's bytes.
DemoPageImage ShownPages(const sim::UltralightC& card) {
    DemoPageImage pages{};
    for (int page = 0; page < kDemoPageCount; ++page)
        if (!IsMaskedPage(page)) pages[page] = card.Page(static_cast<uint8_t>(page));
    return pages;
}

// True when any page in [first, first + count) has a non-zero byte. A count of zero or less checks
// nothing and gives false.
bool Holds(const DemoPageImage& pages, int first, int count) {
    for (int page = first; page < first + count; ++page)
        if (pages[page] != std::array<uint8_t, 4>{}) return true;
    return false;
}

}  // namespace

// The checks run in a fixed order: a programming record wins over everything, then marker with
// record, then marker alone, which is split by AUTH0. For example, marker pages set with AUTH0's
// first byte below kAuth0Open give "system card", and the same marker on an open card gives
// "initialization card".
const char* DemoCardContents(const DemoPageImage& pages) {
    // The key image inside the record is never read, so the rest of the record tells.
    const bool programming =
        Holds(pages, kProgrammingRecordPage, kRecordKeyImagePage - kProgrammingRecordPage) ||
        Holds(pages, kRecordKeyImagePage + 4,
              kProgrammingRecordPage + 12 - kRecordKeyImagePage - 4);
    const bool marker = Holds(pages, kMarkerPage, 4);
    const bool record = Holds(pages, kWorkingRecordPage, 4);
    const bool isProtected = pages[kAuth0Page][0] < kAuth0Open;
    if (programming) return "programming card";
    if (marker && record) return "marker and working record";
    if (marker) return isProtected ? "system card" : "initialization card";
    // Facility 0 and number 0 make a record of zeros: the protection still shows the card.
    if (isProtected) return "working card";
    if (record) return "working record";
    return "empty";
}

// These two take ids 1 and 2. ultralightCount_ stays 0, so the first Ultralight C UID ends in 00
// 01.
CardWallet::CardWallet(sim::SimulatedReader& reader) : reader_(reader) {
    (void)Add(Kind::Classic, sim::MakeClassicCard());
    (void)Add(Kind::UltralightEv1, sim::MakeUltralightEv1());
}

CardWallet::~CardWallet() = default;

int CardWallet::NewUltralightC() {
    const int count = ++ultralightCount_;
    std::array<uint8_t, 7> uid{};
    std::copy(kUidStem.begin(), kUidStem.end(), uid.begin());
    // Only the low 16 bits of the count go into the UID, big-endian, so count 258 gives the last
    // bytes 01 02.
    uid[5] = static_cast<uint8_t>(count >> 8);
    uid[6] = static_cast<uint8_t>(count);
    return Add(Kind::UltralightC, std::make_unique<sim::UltralightC>(uid));
}

// The UID is read while the wallet still owns the body. Ids come from nextId_ and only grow, so an
// id is never given to a second card, even after a slot is erased.
int CardWallet::Add(Kind kind, std::unique_ptr<sim::SimulatedCard> body) {
    Slot slot;
    slot.Face.Id = nextId_++;
    slot.Face.CardKind = kind;
    slot.Face.Uid = UidOf(*body);
    slot.Body = std::move(body);
    cards_.push_back(std::move(slot));
    return cards_.back().Face.Id;
}

bool CardWallet::Lay(int id) {
    const auto found =
        std::find_if(cards_.begin(), cards_.end(), [id](const Slot& s) { return s.Face.Id == id; });
    // A null Body means the card already lies on the reader, so laying it again returns false and
    // leaves the reader as it is.
    if (found == cards_.end() || found->Body == nullptr) return false;
    (void)TakeOff();
    reader_.LayCard(std::move(found->Body));
    onReader_ = id;
    // A lift asked for earlier carries over to the card just laid.
    if (liftAfter_ > 0) reader_.TakeCardAfterWrites(liftAfter_);
    return true;
}

void CardWallet::LiftAfterWrites(int writes) {
    // Negative counts become 0. The count goes to the reader even when no card lies there.
    liftAfter_ = writes > 0 ? writes : 0;
    reader_.TakeCardAfterWrites(liftAfter_);
}

bool CardWallet::CollectLifted() {
    // Acts only when the wallet counts a card as on the reader but the reader no longer has one.
    // liftAfter_ is reset so the next card laid is not lifted as well.
    if (!onReader_ || reader_.HasCard()) return false;
    liftAfter_ = 0;
    return TakeOff();
}

// Copies the four pages from kKeyPage into a 16-byte image, asks KeyOfPageImage which key it is,
// then wipes the local copy. identity stays nullopt unless the callback finds an Ultralight C.
std::optional<CardKeyIdentity> CardWallet::KeyOnReader(const uint8_t (&systemKey)[16],
                                                       const uint8_t (&givenKey)[16]) const {
    std::optional<CardKeyIdentity> identity;
    reader_.WithCard([&](sim::SimulatedCard* body) {
        const auto* card = dynamic_cast<const sim::UltralightC*>(body);
        if (card == nullptr) return;
        uint8_t image[16];
        for (int i = 0; i < 4; ++i) {
            const auto page = card->Page(static_cast<uint8_t>(kKeyPage + i));
            std::copy(page.begin(), page.end(), image + 4 * i);
        }
        identity = KeyOfPageImage(image, systemKey, givenKey);
        SecureWipe(image, sizeof image);
    });
    return identity;
}

bool CardWallet::TakeOff() {
    if (!onReader_) return false;
    const int id = *onReader_;
    // Cleared before anything else, so after this call the wallet never counts a card as on the
    // reader. A slot that has gone from cards_ still counts as taken off.
    onReader_.reset();
    std::unique_ptr<sim::SimulatedCard> body = reader_.TakeCard();
    const auto found =
        std::find_if(cards_.begin(), cards_.end(), [id](const Slot& s) { return s.Face.Id == id; });
    if (found == cards_.end()) return true;
    // Nothing else lays cards on this reader; a card that went missing all the same is gone.
    if (body == nullptr)
        cards_.erase(found);
    else
        found->Body = std::move(body);
    return true;
}

std::vector<CardWallet::Card> CardWallet::InWallet() const {
    std::vector<Card> cards;
    for (const Slot& slot : cards_)
        if (slot.Body != nullptr) cards.push_back(Describe(slot, slot.Body.get()));
    return cards;
}

std::optional<CardWallet::Card> CardWallet::OnReader() const {
    if (!onReader_) return std::nullopt;
    for (const Slot& slot : cards_) {
        if (slot.Face.Id != *onReader_) continue;
        std::optional<Card> card;
        // The description is built from the body inside the reader. If WithCard does not run the
        // callback, card stays nullopt.
        reader_.WithCard([&](sim::SimulatedCard* body) { card = Describe(slot, body); });
        return card;
    }
    return std::nullopt;
}

std::optional<DemoPageImage> CardWallet::PagesOnReader() const {
    std::optional<DemoPageImage> pages;
    reader_.WithCard([&](sim::SimulatedCard* body) {
        if (const auto* card = dynamic_cast<const sim::UltralightC*>(body))
            pages = ShownPages(*card);
    });
    return pages;
}

CardWallet::Card CardWallet::Describe(const Slot& slot, const sim::SimulatedCard* body) const {
    Card card = slot.Face;
    // For example "MIFARE Classic " plus the UID. Only an Ultralight C gets the " — " suffix with
    // what its pages hold.
    card.Name = std::string(KindName(card.CardKind)) + " " + card.Uid;
    if (const auto* ultralight = dynamic_cast<const sim::UltralightC*>(body))
        card.Name += std::string(" — ") + DemoCardContents(ShownPages(*ultralight));
    return card;
}

}  // namespace tessel
