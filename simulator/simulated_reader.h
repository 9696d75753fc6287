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

// Faults the reader can be told to commit; each applies to the next reply(ies) it sends.
struct ReaderFaults {
    int DropReplies = 0;          // replies not sent at all
    int CorruptReplies = 0;       // one byte of the reply flipped (FCS then fails)
    int ResendRequests = 0;       // answer status 1 instead of executing (host sends again)
    int StaleReplies = 0;         // before the real reply, a valid reply with an old sequence
    uint32_t ReplyDelayMs = 0;    // the reply starts this late (virtual or real time)
    bool Silent = false;          // answers nothing until cleared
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

    void LayCard(std::unique_ptr<SimulatedCard> card);
    std::unique_ptr<SimulatedCard> TakeCard();
    // Runs `f` on the card in the slot (null when empty) under the reader's lock.
    void WithCard(const std::function<void(SimulatedCard*)>& f);
    // Takes the card away after `exchanges` more requests have been answered.
    void TakeCardAfter(int exchanges);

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
