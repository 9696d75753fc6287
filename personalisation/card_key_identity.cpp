/*
 * Works out which key a card answers to, either from the raw image of its key pages or by trying
 * keys on a live card. An image is matched whole against the factory, SystemKey and given keys,
 * and otherwise against the partial mixes that an interrupted page-by-page key write leaves. On a
 * card, the candidate mixes come from InterruptedKeyMixes and are tried in a fixed order,
 * reselecting the card before each attempt. Names for scripts and people come from one table.
 */
#include "personalisation/card_key_identity.h"

#include <cstring>
#include <iterator>

#include "card/prepare_card.h"
#include "personalisation/card_decoding.h"
#include "personalisation/card_layout.h"
#include "personalisation/key_text.h"

namespace tessel {

namespace {

// How many of InterruptedKeyMixes' list one page-by-page write leaves (pages 44, 44-45, 44-46).
constexpr int kPageByPageStates = 3;
// 0x0F: bits 0-3 for the four key pages.
constexpr uint8_t kAllPages = CardKeyIdentity::kWholeKey;

[[nodiscard]] bool SameImage(const uint8_t (&image)[16], const uint8_t (&key)[16]) {
    uint8_t keyImage[16];
    KeyPageImage(key, keyImage);
    const bool same = std::memcmp(image, keyImage, sizeof keyImage) == 0;
    // The temporary copy of the key image is wiped before returning, whether or not it matched.
    SecureWipe(keyImage, sizeof keyImage);
    return same;
}

// The pages of `image` that hold the page of `key` rather than the factory key's; nullopt-like
// 0xFF when some page holds neither.
[[nodiscard]] uint8_t PagesOfKeyOverFactory(const uint8_t (&image)[16], const uint8_t (&key)[16]) {
    uint8_t keyImage[16];
    KeyPageImage(key, keyImage);
    uint8_t pages = 0;
    // Stops at the first page that is neither; a page equal in both keys counts as the key's.
    for (int page = 0; page < 4 && pages != 0xFF; ++page) {
        const uint8_t* at = image + 4 * page;
        if (std::memcmp(at, keyImage + 4 * page, 4) == 0) {
            pages = static_cast<uint8_t>(pages | (1u << page));
        } else if (std::memcmp(at, kFactoryKeyPageImage + 4 * page, 4) != 0) {
            pages = 0xFF;
        }
    }
    SecureWipe(keyImage, sizeof keyImage);
    return pages;
}

// Each key's name for scripts and for people.
struct KeyNames {
    KeyName Key;
    std::string_view Token;
    std::string_view Text;
};
constexpr KeyNames kKeyNames[] = {
    {KeyName::Factory, "factory", "factory"},
    {KeyName::SystemKey, "system", "SystemKey"},
    {KeyName::Given, "given", "given"},
    {KeyName::None, "none", "unknown"},
};

[[nodiscard]] const KeyNames& NamesOf(KeyName key) {
    for (const KeyNames& names : kKeyNames)
        if (names.Key == key) return names;
    // An unlisted name falls back to the last row, "none"/"unknown".
    return kKeyNames[std::size(kKeyNames) - 1];
}

}  // namespace

CardKeyIdentity KeyOfPageImage(const uint8_t (&image)[16], const uint8_t (&systemKey)[16],
                               const uint8_t (&givenKey)[16]) {
    // Factory is tested first, so a SystemKey or given key equal to the factory key is named
    // factory.
    if (std::memcmp(image, kFactoryKeyPageImage, sizeof image) == 0) return {KeyName::Factory};
    if (SameImage(image, systemKey)) return {KeyName::SystemKey};
    if (SameImage(image, givenKey)) return {KeyName::Given};
    for (const KeyName name : {KeyName::SystemKey, KeyName::Given}) {
        const uint8_t pages =
            PagesOfKeyOverFactory(image, name == KeyName::SystemKey ? systemKey : givenKey);
        // A mask of 0 is the factory key and 15 the whole key, both handled above, so only true
        // mixes are reported.
        if (pages != 0xFF && pages != 0 && pages != kAllPages) return {name, pages};
    }
    return {KeyName::None};
}

std::vector<int> NewKeyPages(const CardKeyIdentity& identity) {
    std::vector<int> pages;
    for (int page = 0; page < 4; ++page)
        if (((identity.NewPages >> page) & 1) != 0) pages.push_back(kKeyPage + page);
    return pages;
}

std::string_view KeyToken(KeyName name) { return NamesOf(name).Token; }

std::string_view CardKeyToken(const CardKeyIdentity& identity) {
    return identity.Mixed() ? "mix" : KeyToken(identity.Key);
}

std::string CardKeyText(const CardKeyIdentity& identity) {
    const auto name = [](KeyName key) { return std::string(NamesOf(key).Text); };
    if (!identity.Mixed()) return name(identity.Key);
    const std::vector<int> pages = NewKeyPages(identity);
    // Singular for one page, e.g. "mixed, page 46 given, the others factory" when kKeyPage is 44.
    const char* noun = pages.size() == 1 ? "page " : "pages ";
    return std::string("mixed, ") + noun + RangesText(pages) + " " + name(identity.Key) +
           ", the others factory";
}

std::string DescribeCardKey(const CardKeyIdentity& identity) {
    return "key: " + CardKeyText(identity);
}

bool OpenWithFactoryMix(TVexaLib& lib, const uint8_t (&key)[16], KeyName name, MixSet set,
                        CardKeyIdentity& found) {
    // Mixes with NewPages naming the pages of `key`: a make's write over the factory key...
    KeyMix made[kKeyMixCount];
    InterruptedKeyMixes(kFactoryKey, key, made);
    // ...and a removal's write of the factory key over `key`, whose NewPages name the factory's.
    KeyMix undone[kKeyMixCount];
    InterruptedKeyMixes(key, kFactoryKey, undone);

    struct Attempt {
        const KeyMix* Mix;
        uint8_t KeyPages;
    };
    Attempt order[kKeyMixCount];
    int count = 0;
    // The first three masks (0b0001, 0b0011, 0b0111) are the prefixes of a write from page 44 up.
    for (int i = 0; i < kPageByPageStates; ++i) order[count++] = {&made[i], made[i].NewPages};
    for (int i = 0; i < kPageByPageStates; ++i) {
        // A removal's NewPages name the factory's pages, so the key's are the complement: 0b0011
        // gives 0b1100.
        order[count++] = {&undone[i], static_cast<uint8_t>(kAllPages & ~undone[i].NewPages)};
    }
    if (set == MixSet::All) {
        // The removal states equal the made masks 0b1110, 0b1100 and 0b1000 with the same key
        // bytes. Skipping those leaves 8 more, 14 attempts in all, which fits order.
        for (int i = kPageByPageStates; i < kKeyMixCount; ++i) {
            bool tried = false;
            for (int j = 0; j < count; ++j) tried |= order[j].KeyPages == made[i].NewPages;
            if (!tried) order[count++] = {&made[i], made[i].NewPages};
        }
    }

    for (int i = 0; i < count; ++i) {
        // A refused authentication leaves the card unselected, so each try starts with a reselect.
        // A lost card ends the search as false.
        if (!ReselectCard(lib)) return false;
        if (lib.AuthenticateCard(order[i].Mix->Key) == 0) {
            found = {name, order[i].KeyPages};
            return true;
        }
    }
    return false;
}

bool OpenWithSystemMix(TVexaLib& lib, const uint8_t (&systemKey)[16], const uint8_t (&givenKey)[16],
                       CardKeyIdentity& found) {
    // The SystemKey's mixes are tried before the given key's; the first accepted mix wins.
    if (OpenWithFactoryMix(lib, systemKey, KeyName::SystemKey, MixSet::PageByPage, found))
        return true;
    // The factory key mixed with itself is the factory key, already refused.
    if (std::memcmp(givenKey, kFactoryKey, sizeof givenKey) == 0) return false;
    return OpenWithFactoryMix(lib, givenKey, KeyName::Given, MixSet::PageByPage, found);
}

bool CardIsProtected(TVexaLib& lib) {
    uint8_t pages[16];
    // Reads four pages from AUTH0's page; only byte 0, AUTH0 itself, is checked.
    if (lib.ReadPages(kAuth0Page, pages) != 0) return true;
    return pages[0] < kAuth0Open;
}

}  // namespace tessel
