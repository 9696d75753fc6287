#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "personalisation/operations.h"

namespace tessel {

// The keys the system knows a card by.
enum class KnownKey { None, Factory, System, Given };

// Which of the system's keys a card answers to: one of them whole, a mix of two of them that an
// interrupted key write leaves (pages 44-47 partly of one, partly of the other), or none.
// Names the keys only: it holds no key byte.
struct KeyIdentity {
    KnownKey Whole = KnownKey::None;
    // For a mix: the two keys, and the key pages (bit i: page 44 + i) that hold the second's.
    KnownKey MixFirst = KnownKey::None;
    KnownKey MixSecond = KnownKey::None;
    uint8_t SecondPages = 0;

    [[nodiscard]] bool Found() const { return Whole != KnownKey::None || IsMix(); }
    [[nodiscard]] bool IsMix() const { return MixFirst != KnownKey::None; }
};

// The key found, and the key itself to open the card again for reading; never shown. Wiped on
// destruction.
struct OpeningKey {
    KeyIdentity Identity;
    uint8_t Key[16]{};
    OpeningKey() = default;
    OpeningKey(const OpeningKey&) = delete;
    OpeningKey& operator=(const OpeningKey&) = delete;
    ~OpeningKey();
};

// Tries the keys as identification does, in its order and no others: the SystemKey, the key of
// the panel's key text (converted as identification converts it), the FactoryKey, then the
// mixes an interrupted write leaves of the SystemKey and of the given key with the FactoryKey.
// The card is prepared before every attempt; a card that goes away ends the search with
// nothing found and `cardLost` set. Never writes. Found nothing: `found.Identity` names none.
void FindOpeningKey(const CardDesk& desk, OpeningKey& found, bool& cardLost);

// "factory", "system", "given", "mix", "none".
[[nodiscard]] std::string_view KeyToken(KnownKey key);
[[nodiscard]] std::string_view OpeningKeyToken(const KeyIdentity& key);
// "the SystemKey", "a mix of the FactoryKey and the key given (pages 44-45 of the key given)".
[[nodiscard]] std::string OpeningKeyText(const KeyIdentity& key);
// The key pages that hold the mix's second key: "44-45", "44, 46".
[[nodiscard]] std::string MixPagesText(uint8_t secondPages);

}  // namespace tessel
