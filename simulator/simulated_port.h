#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "reader/clock.h"
#include "reader/serial_port.h"
#include "simulator/simulated_reader.h"

namespace tessel::sim {

// In-process serial ports on a virtual clock: numbers with a reader attached answer, numbers
// marked present open but stay silent, all others cannot be opened. A read with nothing
// waiting advances the clock by 100 ms.
class SimulatedPort final : public SerialPort {
public:
    explicit SimulatedPort(VirtualClock& clock);

    void Attach(uint32_t number, SimulatedReader& reader);
    void AddSilentPort(uint32_t number);
    // Every Write the host made, as raw wire bytes (for byte-for-byte checks).
    [[nodiscard]] const std::vector<std::vector<uint8_t>>& Writes() const { return writes_; }
    // Ports in the order they were opened.
    [[nodiscard]] const std::vector<uint32_t>& Opened() const { return opened_; }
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

private:
    VirtualClock& clock_;
    std::map<uint32_t, SimulatedReader*> readers_;
    std::map<uint32_t, bool> silent_;
    std::vector<std::vector<uint8_t>> writes_;
    std::vector<uint32_t> opened_;
    uint32_t open_ = 0;
    uint32_t baud_ = 9600;
};

}  // namespace tessel::sim
