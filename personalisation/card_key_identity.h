#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "card/vexa_lib.h"

namespace tessel {

// The keys a card of this system can answer to. "Given" is the application key the operator
// typed (the key box, or --key).
enum class KeyName : uint8_t { None, Factory, SystemKey, Given };

// Which key a card answers to: a whole key, or a mix of the factory key's pages with those of
// `Key` that a page-by-page key write stopped part way leaves. Never holds a key byte, so it
// may be shown and logged.
struct CardKeyIdentity {
    static constexpr uint8_t kWholeKey = 0x0F;
    KeyName Key = KeyName::None;
    // Bit i set: page 44 + i holds `Key`'s page; the others hold the factory key's.
    uint8_t NewPages = kWholeKey;
    [[nodiscard]] bool Mixed() const {
        return Key != KeyName::None && Key != KeyName::Factory && NewPages != kWholeKey;
    }
    friend bool operator==(const CardKeyIdentity&, const CardKeyIdentity&) = default;
};

// Decodes pages 44-47 as they lie on a card (the simulator and the demo's page map see them;
// a real card never shows them). A whole key is named in the order factory, SystemKey, given.
[[nodiscard]] CardKeyIdentity KeyOfPageImage(const uint8_t (&image)[16],
                                             const uint8_t (&systemKey)[16],
                                             const uint8_t (&givenKey)[16]);

// The key pages (44-47) that hold `Key`'s page; the others hold the factory key's.
[[nodiscard]] std::vector<int> NewKeyPages(const CardKeyIdentity& identity);

// For scripts: "factory", "system", "given", "none"; a mixed key is "mix".
[[nodiscard]] std::string_view KeyToken(KeyName name);
[[nodiscard]] std::string_view CardKeyToken(const CardKeyIdentity& identity);

// For people: "factory", "SystemKey", "given", "mixed, pages 44-45 SystemKey, the others
// factory" (a key write stopped part way), "unknown" (none of the system's keys).
[[nodiscard]] std::string CardKeyText(const CardKeyIdentity& identity);
// The same as a line of its own: "key: factory", ...
[[nodiscard]] std::string DescribeCardKey(const CardKeyIdentity& identity);

// Which of the mixes tried on a card on the reader.
enum class MixSet {
    // The six states one page-by-page write from page 44 up leaves, in either direction:
    // what an interrupted make or an interrupted removal leaves.
    PageByPage,
    // All fourteen mixes, those six first: also what two interrupted runs leave.
    All,
};

// Tries the mixes of the factory key with `key` on the card on the reader, each from a freshly
// selected card since a refused authentication leaves it unselected. True: the card stays
// authenticated with the mix, which `found` names as `name` mixed. False when all were refused
// or the card has gone. Only ever authenticates; never reads or writes a page.
[[nodiscard]] bool OpenWithFactoryMix(TVexaLib& lib, const uint8_t (&key)[16], KeyName name,
                                      MixSet set, CardKeyIdentity& found);

// Identification's mixes, in its order: those of the SystemKey, then those of the given key
// (unless that is the factory key itself), each the page-by-page set. True: the card stays
// authenticated with the mix `found` names. False when all were refused or the card has gone.
[[nodiscard]] bool OpenWithSystemMix(TVexaLib& lib, const uint8_t (&systemKey)[16],
                                     const uint8_t (&givenKey)[16], CardKeyIdentity& found);

// Whether pages 42-45 read after an authentication say the card is protected: AUTH0 below
// page 48 guards some page. A failed read counts as protected, so nothing is overwritten on
// the strength of a read that did not happen.
[[nodiscard]] bool CardIsProtected(TVexaLib& lib);

}  // namespace tessel
