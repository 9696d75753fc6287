#pragma once

#include <string>
#include <vector>

#include "reader/serial_port.h"

namespace tessel {

// A termios serial device. Port n is the n-th entry of the port list: a list given by the
// installation, or else the serial devices present (rescanned whenever the search moves to a
// port, so that an adapter plugged in later is found by the next search).
class PosixSerialPort final : public SerialPort {
  public:
    PosixSerialPort() = default;
    explicit PosixSerialPort(std::vector<std::string> devices);
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    // An empty list goes back to the devices present.
    void UsePortList(std::vector<std::string> devices);

    [[nodiscard]] bool Open(uint32_t number) override;
    [[nodiscard]] OpenFailure LastOpenFailure() const override { return failure_; }
    [[nodiscard]] std::string Name(uint32_t number) const override;
    void Prepare() override;
    void SetBaudRate(uint32_t baud) override;
    void Purge() override;
    [[nodiscard]] bool Write(const uint8_t* data, size_t length) override;
    [[nodiscard]] ReadResult ReadByte(uint8_t& byte) override;
    void Close() override;
    [[nodiscard]] bool IsOpen() const override { return fd_ >= 0; }

  private:
    // The device of port `number`, or null when the list has no such entry.
    [[nodiscard]] const std::string* Device(uint32_t number) const;

    int fd_ = -1;
    OpenFailure failure_;
    bool fixedList_ = false;
    mutable bool scanned_ = false;
    mutable std::vector<std::string> devices_;
};

}  // namespace tessel
