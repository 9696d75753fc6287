#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "reader/serial_port.h"

namespace tessel::test {

// Passes everything to the port it wraps, and runs an action just before a chosen request
// goes out: the moment to make the reader misbehave, or to pull the line, mid-operation.
class ArmingPort final : public SerialPort {
  public:
    explicit ArmingPort(SerialPort& inner) : inner_(inner) {}

    // `action` runs before the write of request `index`, counted from 0 at this call
    // (a request sent again counts again).
    void ArmAt(size_t index, std::function<void()> action) {
        writes_ = 0;
        at_ = index;
        action_ = std::move(action);
    }

    bool Open(uint32_t number) override { return inner_.Open(number); }
    std::string Name(uint32_t number) const override { return inner_.Name(number); }
    void Prepare() override { inner_.Prepare(); }
    void SetBaudRate(uint32_t baud) override { inner_.SetBaudRate(baud); }
    void Purge() override { inner_.Purge(); }
    bool Write(const uint8_t* data, size_t length) override {
        if (action_ && writes_ == at_) std::exchange(action_, nullptr)();
        ++writes_;
        return inner_.Write(data, length);
    }
    ReadResult ReadByte(uint8_t& byte) override { return inner_.ReadByte(byte); }
    void Close() override { inner_.Close(); }
    bool IsOpen() const override { return inner_.IsOpen(); }

  private:
    SerialPort& inner_;
    size_t writes_ = 0;
    size_t at_ = 0;
    std::function<void()> action_;
};

}  // namespace tessel::test
