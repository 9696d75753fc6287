#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "reader/serial_port.h"

namespace tessel::bench {

// A reader reduced to its answer: every request is answered at once, with the same data under
// the request's command (or with a status), framed into a fixed buffer. Nothing is allocated
// per exchange and no time passes, so what a benchmark measures of an exchange is the link's.
class ReplayPort final : public SerialPort {
  public:
    void AnswerWithData(const uint8_t* data, size_t length);
    void AnswerWithStatus(uint8_t status);

    bool Open(uint32_t number) override;
    std::string Name(uint32_t number) const override;
    void Prepare() override {}
    void SetBaudRate(uint32_t) override {}
    void Purge() override {}
    bool Write(const uint8_t* data, size_t length) override;
    ReadResult ReadByte(uint8_t& byte) override;
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }

  private:
    void Put(uint8_t byte, uint32_t& crc);

    bool open_ = false;
    bool status_ = false;
    uint8_t answer_[512]{};
    size_t answerLength_ = 0;
    // Worst case: every byte of 508 data, sequence, command and FCS escaped, plus FD and FE.
    uint8_t reply_[2 * 512 + 2]{};
    size_t replyLength_ = 0;
    size_t next_ = 0;
};

}  // namespace tessel::bench
