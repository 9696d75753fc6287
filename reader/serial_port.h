#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessel {

// What the reader link needs of a serial port. Port numbers start at 1 ("COM1"); a
// backend maps them to its own devices. One port at most is open at a time.
class SerialPort {
  public:
    enum class ReadResult { Byte, Timeout, Error };

    virtual ~SerialPort() = default;

    // Why a port that exists could not be opened. None: there is no such port, or it opened.
    enum class OpenRefusal { None, Denied, Busy, Gone, NotSerial, Other };
    struct OpenFailure {
        OpenRefusal Why = OpenRefusal::None;
        std::string Group;  // Denied: the group whose members may open the device, if any
    };

    // Opens port `number` for this program alone; false when it is absent, busy or held
    // by another program.
    [[nodiscard]] virtual bool Open(uint32_t number) = 0;
    // Why the last Open failed; ports that are simply not there stay silent.
    [[nodiscard]] virtual OpenFailure LastOpenFailure() const { return {}; }
    // The name of port `number` as the platform shows it: "COM3", "/dev/ttyUSB0".
    [[nodiscard]] virtual std::string Name(uint32_t number) const = 0;
    // Raw 8N1, no flow control, DTR and RTS off, a one-byte read that gives up after 100 ms;
    // both directions purged. Called once after Open.
    virtual void Prepare() = 0;
    virtual void SetBaudRate(uint32_t baud) = 0;
    virtual void Purge() = 0;
    // Writes the whole buffer in one call.
    [[nodiscard]] virtual bool Write(const uint8_t* data, size_t length) = 0;
    // One byte, or Timeout when none came within 100 ms.
    [[nodiscard]] virtual ReadResult ReadByte(uint8_t& byte) = 0;
    virtual void Close() = 0;
    [[nodiscard]] virtual bool IsOpen() const = 0;
};

}  // namespace tessel
