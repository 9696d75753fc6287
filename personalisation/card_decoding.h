#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "personalisation/card_layout.h"

namespace tessel {

// What the pages of an Ultralight C mean, decoded once for every front end that shows a card:
// the command line's inspection (text and JSON) and the demo reader's page map. Decoding only
// looks at bytes; it never talks to a reader.

inline constexpr int kUltralightCPages = 48;
using PageBytes = std::array<uint8_t, 4>;

// The pages of one card as far as they are known: read from the card, or shown by the demo.
class CardPages {
  public:
    // Four pages from `first` on, as one read returns them; pages past the last are dropped.
    void StoreBlock(int first, const uint8_t (&block)[16]);
    void StorePage(int page, const PageBytes& bytes);
    [[nodiscard]] bool Has(int page) const;
    // Zeros for a page that is not known.
    [[nodiscard]] const PageBytes& Page(int page) const;

  private:
    std::array<PageBytes, kUltralightCPages> pages_{};
    std::bitset<kUltralightCPages> known_;
};

// Lock bytes 0 and 1 (page 2, bytes 2-3) and 2 and 3 (page 40, bytes 0-1).
struct LockBits {
    std::array<uint8_t, 4> Bytes{};
    std::vector<int> ReadOnlyPages;  // pages a lock bit has made read-only for good
    std::vector<int> FixedPages;     // pages whose lock bits can no longer be set
    uint8_t ConfigurationLocks = 0;  // lock byte 3: counter and configuration pages, as read
    [[nodiscard]] bool Any() const;
};

// The chip's own pages decoded. A field is empty when its page was not known (a protected
// card read without its key).
struct ChipDecoding {
    std::optional<std::string> Uid;             // 14 hex digits, from pages 0-1
    std::optional<std::array<uint8_t, 4>> Otp;  // page 3
    std::optional<LockBits> Lock;               // pages 2 and 40
    std::optional<uint16_t> Counter;            // page 41, bytes 0-1, low byte first
    std::optional<uint8_t> Auth0;               // page 42, byte 0
    std::optional<uint8_t> Auth1;               // page 43, byte 0
};

[[nodiscard]] ChipDecoding DecodeChipPages(const CardPages& pages);

// Hex digits, two per byte, no separators: "04C10000000001".
[[nodiscard]] std::string HexText(const uint8_t* bytes, size_t length);

// "0x10: pages 16 and up need the key for writing and reading"; AUTH1 says which of the two.
[[nodiscard]] std::string Auth0Text(uint8_t auth0, std::optional<uint8_t> auth1);
// "0x00: the key guards reading and writing".
[[nodiscard]] std::string Auth1Text(uint8_t auth1);
// "none" or "read-only: pages 3, 4-7; lock bits fixed: pages 4-9".
[[nodiscard]] std::string LockText(const LockBits& lock);
// "0 (never set)" or the value.
[[nodiscard]] std::string CounterText(uint16_t counter);
// "00 00 00 00: no bit set" or how many of the 32 one-time bits are set.
[[nodiscard]] std::string OtpText(const std::array<uint8_t, 4>& otp);

// The output format a programming record's bytes name, or a description of bytes that name
// none: "Wiegand-26", "unknown (bits 41, flags 0x00)".
[[nodiscard]] std::string FormatName(uint8_t formatBits, uint8_t formatFlags);

// The output format named by pages 16-17 of a programming card; nullopt when not known.
[[nodiscard]] std::optional<std::string> ProgrammingFormat(const CardPages& pages);
// The working record on pages 36-39; nullopt when not known.
[[nodiscard]] std::optional<WorkingRecord> WorkingRecordOf(const CardPages& pages);

// What the chip is, from the SAK of its select answer when it is not of the Ultralight family
// ("MIFARE Classic 1K"), and from its GET_VERSION answer when it is one that answers it
// ("MIFARE Ultralight EV1 (MF0UL11)"). Only the Ultralight C leaves GET_VERSION unanswered.
[[nodiscard]] std::string ChipFromSak(uint8_t sak);
[[nodiscard]] std::string ChipFromVersion(const uint8_t* answer, size_t length);

// One decoded item as a front end shows it: the name (also the JSON field) and the text.
struct DecodedLine {
    std::string_view Name;
    std::string Text;
};

// The chip's pages, item by item, in the order the inspection reports them: otp, lock,
// counter, auth0, auth1. An unknown item reads "unknown (needs the card's key)".
[[nodiscard]] std::vector<DecodedLine> ChipLines(const ChipDecoding& chip);

// "3, 4-7, 16-19" from a sorted list of pages.
[[nodiscard]] std::string RangesText(const std::vector<int>& pages);

}  // namespace tessel
