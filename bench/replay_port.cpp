/*
 * Answers each written request at once from a stored answer. AnswerWithData or AnswerWithStatus
 * sets that answer. Write takes the request's sequence and command and frames the reply, with
 * escaping and a CRC, into reply_. ReadByte hands the reply out byte by byte, then reports a
 * timeout. Only port number 1 opens.
 */
#include "bench/replay_port.h"

#include <algorithm>
#include <cstring>

#include "reader/reader_link.h"

namespace tessel::bench {

namespace {
constexpr uint8_t kStart = 0xFD;
constexpr uint8_t kEnd = 0xFE;
constexpr uint8_t kEscape = 0xFF;
constexpr uint8_t kStatusCommand = 0x2A;

// The field at `index` of a request frame, undoing its escape.
uint8_t Field(const uint8_t* frame, size_t length, size_t& index) {
    if (index >= length) return 0;
    if (frame[index] != kEscape) return frame[index++];
    // An escaped byte is FF followed by FF minus the value, so FF 02 gives FD; an escape with
    // nothing after it gives 0.
    index += 2;
    return index - 1 < length ? static_cast<uint8_t>(kEscape - frame[index - 1]) : 0;
}
}  // namespace

void ReplayPort::AnswerWithData(const uint8_t* data, size_t length) {
    // Capped at 508 bytes so that reply_ still fits the reply when every byte is escaped.
    answerLength_ = std::min(length, sizeof answer_ - 4);
    std::memcpy(answer_, data, answerLength_);
    status_ = false;
}

void ReplayPort::AnswerWithStatus(uint8_t status) {
    answer_[0] = status;
    answerLength_ = 1;
    status_ = true;
}

bool ReplayPort::Open(uint32_t number) {
    open_ = number == 1;
    return open_;
}

std::string ReplayPort::Name(uint32_t number) const { return "COM" + std::to_string(number); }

void ReplayPort::Put(uint8_t byte, uint32_t& crc) {
    crc = TReaderLink::CrcUpdate(byte, crc);
    // FD, FE and FF are escaped, so FE goes out as FF 01.
    if (byte >= kStart) {
        reply_[replyLength_++] = kEscape;
        reply_[replyLength_++] = static_cast<uint8_t>(kEscape - byte);
    } else {
        reply_[replyLength_++] = byte;
    }
}

bool ReplayPort::Write(const uint8_t* data, size_t length) {
    if (!open_) return false;
    size_t index = 1;
    const uint8_t sequence = Field(data, length, index);
    const uint8_t command = Field(data, length, index);
    replyLength_ = 0;
    next_ = 0;
    reply_[replyLength_++] = kStart;
    uint32_t crc = TReaderLink::CrcInit();
    Put(sequence, crc);
    Put(status_ ? kStatusCommand : command, crc);
    for (size_t i = 0; i < answerLength_; ++i) Put(answer_[i], crc);
    // The two FCS bytes go out low byte first and are kept out of the CRC.
    const uint32_t fcs = ~crc & 0xFFFF;
    uint32_t ignored = 0;
    Put(static_cast<uint8_t>(fcs & 0xFF), ignored);
    Put(static_cast<uint8_t>(fcs >> 8), ignored);
    reply_[replyLength_++] = kEnd;
    return true;
}

SerialPort::ReadResult ReplayPort::ReadByte(uint8_t& byte) {
    if (!open_ || next_ >= replyLength_) return ReadResult::Timeout;
    byte = reply_[next_++];
    return ReadResult::Byte;
}

}  // namespace tessel::bench
