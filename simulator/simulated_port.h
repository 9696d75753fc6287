#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "reader/clock.h"
#include "reader/serial_port.h"
#include "simulator/simulated_reader.h"

namespace tessel::sim {

// In-process serial ports on a virtual clock: numbers with a reader attached answer, numbers
// marked present open but stay silent, all others cannot be opened. A read with nothing
// waiting advances the clock by 100 ms. Bytes travel in no time unless wire time is emulated.
class SimulatedPort final : public SerialPort {
  public:
    static constexpr uint32_t kReadTimeoutMs = 100;

    explicit SimulatedPort(VirtualClock& clock);

    void Attach(uint32_t number, SimulatedReader& reader);
    void AddSilentPort(uint32_t number);
    // The port exists but will not open, for the given reason (busy, permission denied, ...).
    void RefuseOpen(uint32_t number, OpenFailure failure);
    // Every byte then costs 10 bits at the port's rate, in both directions (for benchmarks).
    void EmulateWireTime(bool on) { wireTime_ = on; }
    // Every Write the host made, as raw wire bytes (for byte-for-byte checks).
    [[nodiscard]] const std::vector<std::vector<uint8_t>>& Writes() const { return writes_; }
    // Ports in the order they were opened.
    [[nodiscard]] const std::vector<uint32_t>& Opened() const { return opened_; }
    // Every number the host tried to open, successful or not.
    [[nodiscard]] const std::vector<uint32_t>& OpenAttempts() const { return attempts_; }
    [[nodiscard]] uint32_t CurrentBaud() const { return baud_; }

    bool Open(uint32_t number) override;
    std::string Name(uint32_t number) const override;
    void Prepare() override;
    void SetBaudRate(uint32_t baud) override;
    void Purge() override;
    bool Write(const uint8_t* data, size_t length) override;
    ReadResult ReadByte(uint8_t& byte) override;
    void Close() override;
    bool IsOpen() const override { return open_ != 0; }
    OpenFailure LastOpenFailure() const override { return failure_; }

  private:
    [[nodiscard]] SimulatedReader* Reader() const;
    void SpendWireTime(size_t bytes);

    VirtualClock& clock_;
    std::map<uint32_t, SimulatedReader*> readers_;
    std::set<uint32_t> silent_;
    std::map<uint32_t, OpenFailure> refused_;
    OpenFailure failure_;
    std::vector<std::vector<uint8_t>> writes_;
    std::vector<uint32_t> opened_;
    std::vector<uint32_t> attempts_;
    uint32_t open_ = 0;
    uint32_t baud_ = 9600;
    bool wireTime_ = false;
    uint64_t wireMicroseconds_ = 0;
    // A reply byte taken from the reader whose delay has not fully passed yet.
    std::optional<SimulatedReader::Pending> held_;
};

}  // namespace tessel::sim
