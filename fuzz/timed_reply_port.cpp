/*
 * Plays a fuzz input back as a reader's replies. Each read takes a content byte from the front of
 * the input and its delay from the back, and advances the shared virtual clock instead of
 * sleeping. Writes are only counted, and the first frame is kept so the fuzz target can check it.
 */
#include "fuzz/timed_reply_port.h"

#include <algorithm>
#include <cstring>

namespace tessel::fuzz {

namespace {
constexpr uint8_t kReadFails = 255;
}

TimedReplyPort::TimedReplyPort(VirtualClock& clock, const uint8_t* bytes, size_t size)
    : clock_(clock), bytes_(bytes), back_(size) {}

bool TimedReplyPort::Open(uint32_t number) {
    ++openCalls_;
    if (open_ || number != 1) return false;
    open_ = true;
    return true;
}

std::string TimedReplyPort::Name(uint32_t number) const { return "COM" + std::to_string(number); }

bool TimedReplyPort::Write(const uint8_t* data, size_t length) {
    ++writeAttempts_;
    if (!open_ || failWrites_) return false;
    // Every accepted write is counted, but only the first is copied, cut to the 512-byte buffer.
    if (writes_++ == 0) {
        firstWriteLength_ = std::min(length, sizeof firstWrite_);
        std::memcpy(firstWrite_, data, firstWriteLength_);
    }
    return true;
}

SerialPort::ReadResult TimedReplyPort::ReadByte(uint8_t& byte) {
    if (!open_) return ReadResult::Error;
    if (front_ >= back_) {
        clock_.Advance(kReadTimeoutMs);
        return ReadResult::Timeout;
    }
    const uint8_t value = bytes_[front_++];
    // A delay is taken only while bytes remain between the two ends. For a 3-byte input, the first
    // read takes delay byte 2, and the second read finds front and back both at 2, so it gets
    // delay 0.
    const uint8_t delay = back_ > front_ ? bytes_[--back_] : 0;
    if (delay == kReadFails) return ReadResult::Error;
    if (delay >= kReadTimeoutMs) {
        clock_.Advance(kReadTimeoutMs);
        return ReadResult::Timeout;
    }
    clock_.Advance(delay);
    byte = value;
    return ReadResult::Byte;
}

}  // namespace tessel::fuzz
