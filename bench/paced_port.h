#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "reader/serial_port.h"
#include "simulator/simulated_reader.h"

namespace tessel::bench {

// The simulated reader on a serial line in real time: every byte takes 10 bits at the line's
// rate in either direction, and a reply byte is read no earlier than it could have arrived
// (the reader's own delays, such as the card's page write time, included). Arrival times are
// kept absolute, so the lateness of one sleep does not add up over a frame. Unpaced, bytes
// travel in no time and nothing is recorded, for runs where only the host's work matters.
// Port 1 only.
class PacedPort final : public SerialPort {
  public:
    using Clock = std::chrono::steady_clock;

    explicit PacedPort(sim::SimulatedReader& reader, bool paced = true)
        : reader_(reader), paced_(paced) {}

    // What went over the line since the last reset.
    struct Traffic {
        uint64_t Requests = 0;
        uint64_t RequestBytes = 0;
        uint64_t ReplyBytes = 0;
    };
    [[nodiscard]] const Traffic& Counted() const { return traffic_; }
    void ResetCount() { traffic_ = {}; }
    [[nodiscard]] uint32_t Baud() const { return baud_; }

    bool Open(uint32_t number) override;
    std::string Name(uint32_t number) const override;
    void Prepare() override { Purge(); }
    void SetBaudRate(uint32_t baud) override { baud_ = baud; }
    void Purge() override;
    bool Write(const uint8_t* data, size_t length) override;
    ReadResult ReadByte(uint8_t& byte) override;
    void Close() override;
    bool IsOpen() const override { return open_; }

  private:
    [[nodiscard]] Clock::duration WireTime(size_t bytes) const;

    sim::SimulatedReader& reader_;
    bool paced_;
    bool open_ = false;
    uint32_t baud_ = 9600;
    // When the last byte on the line (the request's last, or the reply byte just read) arrived.
    Clock::time_point lineTime_{};
    std::optional<sim::SimulatedReader::Pending> held_;
    Traffic traffic_;
};

}  // namespace tessel::bench
