#pragma once

#include <cstdint>

#include "card/card_state.h"
#include "card/random_source.h"
#include "reader/reader_link.h"

namespace tessel {

// The reader library: the reader link plus the card commands, and the authentication of a
// MIFARE Ultralight C, that are built on it.
class TVexaLib : public TReaderLink {
  public:
    // Result of AuthenticateCard when the card's proof does not match.
    static constexpr uint8_t kProofMismatch = 102;
    // Result of AuthenticateCard when no challenge could be drawn; the second pass is not sent.
    static constexpr uint8_t kNoChallenge = 255;

    TVexaLib(SerialPort& port, Clock& clock, RandomSource& random = OsRandom());

    void ResetCard();
    [[nodiscard]] uint8_t SelectCard();
    [[nodiscard]] uint8_t Transceive(const uint8_t* bytes, uint32_t count, uint8_t (&answer)[32]);
    [[nodiscard]] uint8_t ReadPages(uint8_t page, uint8_t (&out)[16]);
    [[nodiscard]] uint8_t CheckedRead(uint8_t page);
    [[nodiscard]] uint8_t WritePage(uint8_t page, const uint8_t (&data)[4]);
    [[nodiscard]] uint8_t WritePages(uint8_t page, const uint8_t (&data)[16]);
    [[nodiscard]] uint8_t ProbeVersion();
    // Three-pass mutual authentication with a 16-byte key in key order: 0 when the card
    // proved it holds the key, 102 when its proof did not match, else the first pass failed.
    [[nodiscard]] uint8_t AuthenticateCard(const uint8_t (&key)[16]);

    CardState Card{};

  private:
    RandomSource& random_;
};

// The one reader library of the program, on the platform's serial ports.
extern TVexaLib VexaLib;

}  // namespace tessel
