#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "reader/clock.h"
#include "reader/serial_port.h"
#include "simulator/frame_codec.h"

namespace tessel::fuzz {

// A reader whose every answer comes from the fuzz input, framed correctly (or deliberately
// not), so that the fuzzer spends its effort on what the card layer makes of the content.
// For each request the input gives one byte k, then what k asks for:
//   k & 3 == 0: a data reply under the request's command: a length byte (plus 256 when
//               k & 4), then that many data bytes
//   k & 3 == 1: a status reply: the status byte
//   k & 3 == 2: silence
//   k & 3 == 3: a data reply under the command in the next byte, then as for 0
//   k & 8: the sequence number of the request before; k & 16: the check sequence broken
// Once the input is used up the reader stays silent. Port 1 is the only one that opens.
class AnsweringPort final : public SerialPort {
  public:
    // What the reader was asked and how it answered.
    struct Exchange {
        uint8_t Command = 0;
        std::vector<uint8_t> Request;
        uint32_t Baud = 0;
        bool Answered = false;  // a frame went back
        bool Intact = false;    // with the request's sequence number and a valid check sequence
        uint8_t ReplyCommand = 0;
        std::vector<uint8_t> ReplyData;
    };

    AnsweringPort(VirtualClock& clock, const uint8_t* bytes, size_t size);

    [[nodiscard]] const std::vector<Exchange>& Exchanges() const { return exchanges_; }

    bool Open(uint32_t number) override;
    std::string Name(uint32_t number) const override;
    void Prepare() override { Purge(); }
    void SetBaudRate(uint32_t baud) override { baud_ = baud; }
    void Purge() override { pending_.clear(); }
    bool Write(const uint8_t* data, size_t length) override;
    ReadResult ReadByte(uint8_t& byte) override;
    void Close() override;
    bool IsOpen() const override { return open_; }

  private:
    [[nodiscard]] uint8_t Next();
    void Answer(uint8_t sequence, uint8_t command, const uint8_t* data, size_t length);

    VirtualClock& clock_;
    const uint8_t* bytes_;
    size_t size_;
    size_t used_ = 0;
    bool open_ = false;
    uint32_t baud_ = 0;
    sim::FrameDecoder decoder_;
    std::deque<uint8_t> pending_;
    std::vector<Exchange> exchanges_;
};

}  // namespace tessel::fuzz
