#pragma once

#include <csignal>
#include <cstdint>

#include "card/card_state.h"
#include "card/vexa_lib.h"
#include "cli/cli_link_view.h"
#include "reader/clock.h"

namespace tessel {

// The identity of a card as its select answer gives it.
struct CardUid {
    uint8_t Length = 0;
    uint8_t Bytes[10]{};
};

[[nodiscard]] CardUid UidOf(const CardState& card);
[[nodiscard]] bool operator==(const CardUid& a, const CardUid& b);

enum class NextCard { Laid, Interrupted, ReaderMissing };

// Waits until a card other than `issued` lies on the reader: resets and selects over and over
// (no preparation, so the operator sees no "no card" messages meanwhile), pausing `pauseMs`
// between looks. A card with the same identity laid back counts as still lying there.
[[nodiscard]] NextCard WaitForNextCard(TVexaLib& lib, const CliLinkView& view, Clock& clock,
                                       const CardUid& issued,
                                       const volatile std::sig_atomic_t* interrupted,
                                       uint32_t pauseMs = 200);

}  // namespace tessel
