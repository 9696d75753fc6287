#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "personalisation/card_decoding.h"
#include "personalisation/card_key_identity.h"
#include "personalisation/operations.h"

namespace tessel {

// Everything an inspection learnt of the card on the reader. Holds no key byte: the opening
// key is kept only as which of the system's keys it is.
struct CardInspection {
    std::string Chip;  // "MIFARE Ultralight C", "MIFARE Classic 1K", ...
    std::string Uid;   // hex digits, as the card's select answer gives it
    bool UltralightC = false;
    // The rest only for an Ultralight C.
    std::string KindToken;              // "working", "empty", ... (for scripts)
    std::string Kind;                   // "working card", "empty card", ...
    std::string IdentificationMessage;  // what identification shows for the card
    CardKeyIdentity Key;                // which of the system's keys opens it
    ChipDecoding Pages;                 // the chip's own pages, as far as they could be read
    std::optional<uint64_t> Facility;   // working card
    std::optional<uint16_t> Number;     // working card
    std::optional<std::string> Format;  // programming card
};

// The kind identification's message names, as a token for scripts ("working") and a text for
// people ("working card"); empty when the message names no kind (no card, the card went away).
struct NamedKind {
    std::string_view Token;
    std::string_view Text;
};
[[nodiscard]] NamedKind KindOfIdentification(std::string_view message);

// Reads what can be read of the card on the reader without writing anything: the chip and its
// UID, the kind as identification names it, which of the system's keys opens it, and the
// chip's own pages decoded. Success when a card was there to inspect (of whatever kind, an
// Ultralight C or not); the panel then shows identification's message (or the preparation's
// "Не Ultralight C " for another chip). Failure when no card answered.
Outcome InspectCard(const CardDesk& desk, CardInspection& inspection);

// The report, one item a line ("chip: MIFARE Ultralight C"), in a fixed order; the same
// decoding the demo reader's page map shows.
[[nodiscard]] std::vector<DecodedLine> InspectionLines(const CardInspection& inspection);

}  // namespace tessel
