#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "reader/clock.h"
#include "reader/serial_port.h"

namespace tessel::fuzz {

// A serial port whose reader "sends" the fuzz input: reply bytes are taken from the front of
// `bytes`, and the delay before each of them from the back, so that content and timing are
// mutated independently. A delay of 100 ms or more is a silent gap (the read times out and the
// byte is lost); 255 is a failed read. Once the bytes run out every read times out. Port 1 is
// the only one that opens. All waiting happens on the virtual clock.
class TimedReplyPort final : public SerialPort {
  public:
    static constexpr uint32_t kReadTimeoutMs = 100;

    TimedReplyPort(VirtualClock& clock, const uint8_t* bytes, size_t size);

    void FailWrites(bool fail) { failWrites_ = fail; }
    // Frames written, and attempts to write (refused ones included).
    [[nodiscard]] uint32_t Writes() const { return writes_; }
    [[nodiscard]] uint32_t WriteAttempts() const { return writeAttempts_; }
    [[nodiscard]] uint32_t OpenCalls() const { return openCalls_; }
    // The first frame the link wrote, as it went on the wire.
    [[nodiscard]] const uint8_t* FirstWrite() const { return firstWrite_; }
    [[nodiscard]] size_t FirstWriteLength() const { return firstWriteLength_; }

    bool Open(uint32_t number) override;
    std::string Name(uint32_t number) const override;
    void Prepare() override {}
    void SetBaudRate(uint32_t) override {}
    void Purge() override {}
    bool Write(const uint8_t* data, size_t length) override;
    ReadResult ReadByte(uint8_t& byte) override;
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }

  private:
    VirtualClock& clock_;
    const uint8_t* bytes_;
    size_t front_ = 0;
    size_t back_;
    bool open_ = false;
    bool failWrites_ = false;
    uint32_t writes_ = 0;
    uint32_t writeAttempts_ = 0;
    uint32_t openCalls_ = 0;
    uint8_t firstWrite_[512]{};
    size_t firstWriteLength_ = 0;
};

}  // namespace tessel::fuzz
