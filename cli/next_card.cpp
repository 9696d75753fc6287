/*
 * Turns the card record into a comparable identity, then polls the reader until a card with a
 * different identity is selected, a stop is flagged or the reader is gone.
 */
#include "cli/next_card.h"

#include <algorithm>
#include <cstring>

namespace tessel {

CardUid UidOf(const CardState& card) {
    CardUid uid;
    // A reported UID longer than the 10-byte buffer is cut to its first 10 bytes.
    uid.Length = std::min<uint8_t>(card.UidLength, sizeof uid.Bytes);
    std::memcpy(uid.Bytes, card.Uid, uid.Length);
    return uid;
}

bool operator==(const CardUid& a, const CardUid& b) {
    return a.Length == b.Length && std::memcmp(a.Bytes, b.Bytes, a.Length) == 0;
}

NextCard WaitForNextCard(TVexaLib& lib, const CliLinkView& view, Clock& clock,
                         const CardUid& issued, const volatile std::sig_atomic_t* interrupted,
                         uint32_t pauseMs) {
    for (;;) {
        if (interrupted != nullptr && *interrupted != 0) return NextCard::Interrupted;
        lib.ResetCard();
        if (lib.SelectCard() == 0 && !(UidOf(lib.Card) == issued)) return NextCard::Laid;
        if (ReaderMissing(lib, view)) return NextCard::ReaderMissing;
        clock.Pause(pauseMs);
    }
}

}  // namespace tessel
