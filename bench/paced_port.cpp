#include "bench/paced_port.h"

#include <thread>

namespace tessel::bench {

namespace {
constexpr auto kReadTimeout = std::chrono::milliseconds(100);
constexpr uint64_t kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
}  // namespace

PacedPort::Clock::duration PacedPort::WireTime(size_t bytes) const {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(bytes * kBitsPerByte * 1'000'000'000ULL / baud_));
}

bool PacedPort::Open(uint32_t number) {
    if (open_ || number != 1) return false;
    open_ = true;
    return true;
}

std::string PacedPort::Name(uint32_t number) const { return "COM" + std::to_string(number); }

void PacedPort::Purge() {
    held_.reset();
    reader_.DiscardOutput();
}

void PacedPort::Close() {
    Purge();
    open_ = false;
}

bool PacedPort::Write(const uint8_t* data, size_t length) {
    if (!open_) return false;
    ++traffic_.Requests;
    traffic_.RequestBytes += length;
    // The reader acts once the request's last byte is in; the reply cannot start before that.
    lineTime_ = Clock::now() + WireTime(length);
    reader_.Receive(data, length, baud_);
    return true;
}

SerialPort::ReadResult PacedPort::ReadByte(uint8_t& byte) {
    if (!open_) return ReadResult::Error;
    if (!paced_) {
        sim::SimulatedReader::Pending next{};
        while (reader_.TakeByte(next)) {
            if (next.Baud != baud_) continue;
            ++traffic_.ReplyBytes;
            byte = next.Byte;
            return ReadResult::Byte;
        }
        return ReadResult::Timeout;
    }
    const Clock::time_point giveUp = Clock::now() + kReadTimeout;
    for (;;) {
        if (!held_) {
            sim::SimulatedReader::Pending next{};
            if (!reader_.TakeByte(next)) break;
            held_ = next;
        }
        // The line delivers at its own pace whether or not the host is reading yet.
        const Clock::time_point arrival =
            lineTime_ + std::chrono::milliseconds(held_->DelayMs) + WireTime(1);
        // Not there within the read time-out: it stays held, due at the same moment.
        if (arrival > giveUp) break;
        std::this_thread::sleep_until(arrival);
        lineTime_ = arrival;
        const sim::SimulatedReader::Pending got = *held_;
        held_.reset();
        if (got.Baud != baud_) continue;  // sent at another rate: noise to this port
        ++traffic_.ReplyBytes;
        byte = got.Byte;
        return ReadResult::Byte;
    }
    std::this_thread::sleep_until(giveUp);
    return ReadResult::Timeout;
}

}  // namespace tessel::bench
