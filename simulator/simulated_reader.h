#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "simulator/simulated_card.h"

namespace tessel::sim {

// Faults the reader can be told to commit. The counts spoil that many of the next replies and
// run down to zero (Faults() shows what is left); the delay and silence last until changed.
struct ReaderFaults {
    int DropReplies = 0;        // the command is carried out, its reply is lost
    int CorruptReplies = 0;     // the reply's FCS is spoilt, so the host drops the frame
    int ResendRequests = 0;     // status 1 in place of carrying out the command
    int StaleReplies = 0;       // the reply goes out first with the previous sequence number
    uint32_t ReplyDelayMs = 0;  // each reply starts this late (virtual or real time)
    bool Silent = false;        // hears requests (Requests() lists them) but answers nothing
};

// The desktop card reader: decodes request frames at its current baud rate, answers link
// commands 0x00, 0x01, 0x03, 0x22 and card commands 0x43, 0x45, 0x4A, 0x51, 0x52 with the card
// in its slot. Thread-safe: the demo serves it from a thread while the wallet swaps cards
// (WithCard's function runs under the lock and must not call back into the reader).
class SimulatedReader {
  public:
    explicit SimulatedReader(uint32_t baud = 115200,
                             std::array<uint8_t, 4> id = {0x11, 0x22, 0x33, 0x44});

    // Bytes from the host, sent at `hostBaud`; a mismatch with the reader's rate garbles them.
    void Receive(const uint8_t* data, size_t length, uint32_t hostBaud);
    // Reply bytes waiting for the host; each carries the delay before it may be read.
    struct Pending {
        uint8_t Byte;
        uint32_t DelayMs;  // counted from the previous byte
        uint32_t Baud;     // the rate it went out at: a host listening at another rate gets garbage
    };
    [[nodiscard]] bool TakeByte(Pending& out);
    void DiscardOutput();

    [[nodiscard]] uint32_t BaudRate() const;
    void SetBaudRate(uint32_t baud);

    // The card enters the field idle; laying or taking a card cancels a pending TakeCardAfter.
    void LayCard(std::unique_ptr<SimulatedCard> card);
    // The card in the slot, or else the one TakeCardAfterWrites lifted away (whole, for its
    // owner to keep).
    std::unique_ptr<SimulatedCard> TakeCard();
    [[nodiscard]] bool HasCard() const;
    // Runs `f` on the card in the slot (null when empty) under the reader's lock.
    void WithCard(const std::function<void(SimulatedCard*)>& f);
    // Takes the card away once the reader has carried out `exchanges` more requests (a reply
    // it was told to drop still counts; a status 1 does not); 0 takes it at once.
    void TakeCardAfter(int exchanges);
    // Takes the card away right after it has accepted `writes` more page writes (the reply to
    // the last one still goes out), as an operator lifting it too early would; 0 cancels.
    // TakeCard then hands the lifted card back.
    void TakeCardAfterWrites(int writes);

    // The card's programming time for one page, added before the answer to 0x52.
    void SetPageWriteTime(uint32_t milliseconds);

    void SetFaults(const ReaderFaults& faults);
    [[nodiscard]] ReaderFaults Faults() const;
    // Every request frame decoded so far: command code and data (for exchange-order checks).
    struct Request {
        uint8_t Sequence;
        uint8_t Command;
        std::vector<uint8_t> Data;
    };
    [[nodiscard]] std::vector<Request> Requests() const;
    void ClearRequests();

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace tessel::sim
