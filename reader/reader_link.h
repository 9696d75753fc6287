#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reader/clock.h"
#include "reader/link_view.h"
#include "reader/serial_port.h"
#include "reader/trace_mask.h"

namespace tessel {

// Sequence number of the last request frame built; one counter for the whole program.
extern uint8_t FrameSequence;
// Consecutive Execute calls that ended in a link failure.
extern int32_t FailCount;

// The serial link to the card reader: frames, the reader search over ports and baud rates,
// command execution with repeats and reconnection, status texts and the exchange trace.
class TReaderLink {
  public:
    static constexpr uint32_t kBufferSize = 512;
    // 10 + 2n bytes must fit the transmit buffer.
    static constexpr uint32_t kMaxRequestData = 251;
    static constexpr uint8_t kWaitLink = 10;
    static constexpr uint8_t kWaitCommand = 50;

    TReaderLink(SerialPort& port, Clock& clock);
    // Says goodbye to a connected reader.
    ~TReaderLink();
    TReaderLink(const TReaderLink&) = delete;
    TReaderLink& operator=(const TReaderLink&) = delete;

    [[nodiscard]] static constexpr uint32_t CrcInit() { return 0xFFFF; }
    [[nodiscard]] static constexpr uint32_t CrcResidue() { return 0xF0B8; }
    [[nodiscard]] static constexpr uint32_t CrcUpdate(uint8_t byte, uint32_t crc) {
        uint32_t x = (crc ^ byte) & 0xFF;
        for (int bit = 0; bit < 8; ++bit) x = (x & 1) ? (x >> 1) ^ 0x8408 : x >> 1;
        return (crc >> 8) ^ x;
    }

    // One request and its reply. 0: data reply with the request's command (in Reply and
    // ReplyLength); a reader status other than 1; 255 on any failure.
    [[nodiscard]] uint8_t ExchangeFrame(uint8_t command, uint32_t length, uint8_t waitFactor);
    // Runs a reader command with the first `length` bytes of SendData; searches for the reader
    // first when no port is open. 0 success, 6 card silent, >240 link failure or no reader.
    [[nodiscard]] uint8_t Execute(uint8_t command, uint32_t length);
    void ShowStatus(std::string_view text);
    // Sends 0x03 to a connected reader and closes the port; the next Execute searches again.
    // For a program whose reader goes away before the library does (the demo's).
    void SayGoodbye();

    [[nodiscard]] bool PortOpen() const { return port_.IsOpen(); }
    // The ports of the last search that exist but could not be opened, one line each with the
    // reason; the link texts stay as they are, the front ends show these on request.
    [[nodiscard]] const std::vector<std::string>& PortRefusals() const { return refusals_; }
    void SetTraceMask(const TraceMask* mask) { mask_ = mask; }

    LinkView* Form = nullptr;
    uint32_t ComNumber = 1;
    uint8_t ReaderId[4]{};
    uint8_t Reply[kBufferSize]{};
    uint8_t SendData[kBufferSize]{};
    uint32_t ReplyLength = 0;

  private:
    [[nodiscard]] bool Search(bool& wrapped);
    [[nodiscard]] bool ProbeRates();
    void NoteRefusal(const std::string& port);
    void TraceRequest(uint8_t command, uint32_t length);
    void TraceResult(uint8_t result);

    SerialPort& port_;
    Clock& clock_;
    const TraceMask* mask_ = nullptr;
    // What produced the bytes now in Reply, so that their trace can be masked.
    uint8_t replyCommand_ = 0;
    uint8_t replyFirstByte_ = 0;
    std::vector<std::string> refusals_;
    uint8_t tx_[kBufferSize]{};
    uint8_t rx_[kBufferSize]{};
};

}  // namespace tessel
