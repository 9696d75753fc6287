#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "card/card_state.h"

namespace tessel {

// What a card operation is about to write, as the issuance register records it. Never a key,
// a key's page image or the marker.
struct IssueEntry {
    std::string_view Operation;        // "make" or "remove"
    std::string_view Kind;             // "initialization", "programming", "system", "working"
    std::optional<uint64_t> Facility;  // working cards
    std::optional<int> Number;         // working cards
    std::string Format;                // programming cards: the output-format text
};

enum class IssueAnswer {
    Recorded,    // go ahead: the operation is recorded (and a working card's number reserved)
    NumberHeld,  // a card that has not been removed holds this number
    Unavailable  // the register cannot be reached or written
};

// How an operation that the register let go ahead ended.
enum class IssueEnd {
    Untouched,  // nothing was written: the entry and any reserved number are dropped
    Made,
    Removed,
    Failed  // failed after a write: the card may hold part of it; its number stays held
};

// Where the card operations report what they write. The operations do not know which
// database, if any, is behind it.
class IssueRegister {
  public:
    virtual ~IssueRegister() = default;
    // Before the first write. Anything but Recorded means: do not touch the card.
    [[nodiscard]] virtual IssueAnswer Begin(const IssueEntry& entry) = 0;
    // After a Recorded Begin, once the operation is over; `card` gives the UID.
    virtual void Finish(IssueEnd end, const CardState& card) = 0;
    // Whether anything is kept: only then does removing a working card read its number first.
    [[nodiscard]] virtual bool Keeps() const = 0;
};

// The register of an installation that keeps none: every Begin is Recorded, nothing is kept.
[[nodiscard]] IssueRegister& NoRegister();

}  // namespace tessel
