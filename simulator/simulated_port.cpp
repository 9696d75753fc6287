/*
 * Implements an in-process serial port for tests. Host writes go straight into the attached
 * SimulatedReader, and reads pull the reader's queued reply bytes. Each byte's delay becomes an
 * advance of the shared VirtualClock instead of real waiting. At most one port number is open at a
 * time, with 0 meaning none. held_ carries a reply byte from one read to the next when its delay
 * outlasts a read timeout; Purge and Close drop it along with the reader's unread output.
 */
#include "simulator/simulated_port.h"

#include <utility>

namespace tessel::sim {

namespace {
constexpr uint64_t kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
}

SimulatedPort::SimulatedPort(VirtualClock& clock) : clock_(clock) {}

void SimulatedPort::Attach(uint32_t number, SimulatedReader& reader) { readers_[number] = &reader; }

void SimulatedPort::AddSilentPort(uint32_t number) { silent_.insert(number); }

void SimulatedPort::RefuseOpen(uint32_t number, OpenFailure failure) {
    refused_[number] = std::move(failure);
}

SimulatedReader* SimulatedPort::Reader() const {
    const auto it = readers_.find(open_);
    return it == readers_.end() ? nullptr : it->second;
}

bool SimulatedPort::Open(uint32_t number) {
    attempts_.push_back(number);
    failure_ = {};
    // A second Open while a port is open fails, and so does number 0, which open_ uses for "none";
    // neither case sets a failure reason.
    if (open_ != 0 || number == 0) return false;
    if (const auto refused = refused_.find(number); refused != refused_.end()) {
        failure_ = refused->second;
        return false;
    }
    // A number that is neither attached nor silent fails with an empty failure reason.
    if (!readers_.contains(number) && !silent_.contains(number)) return false;
    open_ = number;
    opened_.push_back(number);
    held_.reset();
    return true;
}

std::string SimulatedPort::Name(uint32_t number) const { return "COM" + std::to_string(number); }

void SimulatedPort::Prepare() { Purge(); }

void SimulatedPort::SetBaudRate(uint32_t baud) { baud_ = baud; }

void SimulatedPort::Purge() {
    held_.reset();
    if (SimulatedReader* reader = Reader()) reader->DiscardOutput();
}

void SimulatedPort::SpendWireTime(size_t bytes) {
    if (!wireTime_ || baud_ == 0) return;
    // Wire time accumulates in microseconds while the clock moves only by whole milliseconds, and
    // the remainder carries over. E.g. at 9600 baud one byte costs 10 × 1,000,000 / 9600 = 1041
    // µs: the clock advances 1 ms and 41 µs carry to the next byte.
    wireMicroseconds_ += bytes * kBitsPerByte * 1'000'000 / baud_;
    clock_.Advance(static_cast<uint32_t>(wireMicroseconds_ / 1000));
    wireMicroseconds_ %= 1000;
}

bool SimulatedPort::Write(const uint8_t* data, size_t length) {
    if (open_ == 0) return false;
    writes_.emplace_back(data, data + length);
    SpendWireTime(length);
    if (SimulatedReader* reader = Reader()) reader->Receive(data, length, baud_);
    return true;
}

SerialPort::ReadResult SimulatedPort::ReadByte(uint8_t& byte) {
    if (open_ == 0) return ReadResult::Error;
    SimulatedReader* reader = Reader();
    uint32_t waited = 0;
    for (;;) {
        if (!held_) {
            SimulatedReader::Pending next{};
            if (reader == nullptr || !reader->TakeByte(next)) break;
            held_ = next;
        }
        // A byte whose remaining delay reaches the timeout ends this read, and its delay shrinks
        // by what this read still waits. E.g. with 30 ms already waited and a delay of 90: 120 ≥
        // 100, so the held byte keeps 20 ms and the clock advances the remaining 70.
        if (waited + held_->DelayMs >= kReadTimeoutMs) {
            held_->DelayMs -= kReadTimeoutMs - waited;
            break;
        }
        waited += held_->DelayMs;
        clock_.Advance(held_->DelayMs);
        SpendWireTime(1);
        const SimulatedReader::Pending got = *held_;
        held_.reset();
        // Sent at another rate, the byte never makes sense to this port.
        if (got.Baud != baud_) continue;
        byte = got.Byte;
        return ReadResult::Byte;
    }
    // A timed-out read thus costs exactly kReadTimeoutMs of virtual time, counting the delays
    // already advanced but not any wire time.
    clock_.Advance(kReadTimeoutMs - waited);
    return ReadResult::Timeout;
}

void SimulatedPort::Close() {
    if (SimulatedReader* reader = Reader()) reader->DiscardOutput();
    held_.reset();
    open_ = 0;
}

}  // namespace tessel::sim
