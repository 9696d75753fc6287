/*
 * Acts as a reader for fuzzing. Write feeds request bytes to a frame decoder, and each complete
 * request is answered from the fuzz input, queueing the encoded frame for ReadByte. Every request
 * is logged as an Exchange. The input cursor is not reset by Close or Open, so answers continue
 * where they left off.
 */
#include "fuzz/answering_port.h"

namespace tessel::fuzz {

namespace {
constexpr uint32_t kReadTimeoutMs = 100;
}

AnsweringPort::AnsweringPort(VirtualClock& clock, const uint8_t* bytes, size_t size)
    : clock_(clock), bytes_(bytes), size_(size) {}

bool AnsweringPort::Open(uint32_t number) {
    // Reopening after Close resets the decoder, dropping any half-received request.
    if (open_ || number != 1) return false;
    open_ = true;
    decoder_.Reset();
    return true;
}

std::string AnsweringPort::Name(uint32_t number) const { return "COM" + std::to_string(number); }

void AnsweringPort::Close() {
    open_ = false;
    pending_.clear();
}

// Past the end of the input every read yields 0, so a cut-short reply is padded with zero bytes.
uint8_t AnsweringPort::Next() { return used_ < size_ ? bytes_[used_++] : 0; }

bool AnsweringPort::Write(const uint8_t* data, size_t length) {
    if (!open_) return false;
    for (size_t i = 0; i < length; ++i) {
        if (decoder_.Feed(data[i]))
            Answer(decoder_.Sequence(), decoder_.Command(), decoder_.Data(), decoder_.DataLength());
    }
    return true;
}

void AnsweringPort::Answer(uint8_t sequence, uint8_t command, const uint8_t* data, size_t length) {
    Exchange exchange;
    exchange.Command = command;
    exchange.Request.assign(data, data + length);
    exchange.Baud = baud_;
    if (used_ >= size_) {
        exchanges_.push_back(std::move(exchange));
        return;
    }
    const uint8_t k = Next();
    const uint8_t kind = k & 3;
    if (kind == 2) {
        exchanges_.push_back(std::move(exchange));
        return;
    }
    std::vector<uint8_t> reply;
    uint8_t replyCommand = command;
    if (kind == 1) {
        replyCommand = sim::kStatusCommand;
        reply.push_back(Next());
    } else {
        if (kind == 3) replyCommand = Next();
        size_t replyLength = Next();
        // For example, a length byte of 10 with bit 2 of k set gives 266 data bytes.
        if (k & 4) replyLength += 256;
        for (size_t i = 0; i < replyLength; ++i) reply.push_back(Next());
    }
    const bool stale = (k & 8) != 0;
    const bool broken = (k & 16) != 0;
    // A stale reply carries the previous sequence number, and the uint8_t cast wraps 0 to 255.
    const auto frame = sim::EncodeFrame(static_cast<uint8_t>(stale ? sequence - 1 : sequence),
                                        replyCommand, reply.data(), reply.size(), broken);
    pending_.insert(pending_.end(), frame.begin(), frame.end());
    exchange.Answered = true;
    exchange.Intact = !stale && !broken;
    exchange.ReplyCommand = replyCommand;
    exchange.ReplyData = std::move(reply);
    exchanges_.push_back(std::move(exchange));
}

SerialPort::ReadResult AnsweringPort::ReadByte(uint8_t& byte) {
    if (!open_) return ReadResult::Error;
    if (pending_.empty()) {
        // Each empty read advances the virtual clock by 100 ms, so waits end without real time
        // passing.
        clock_.Advance(kReadTimeoutMs);
        return ReadResult::Timeout;
    }
    byte = pending_.front();
    pending_.pop_front();
    return ReadResult::Byte;
}

}  // namespace tessel::fuzz
