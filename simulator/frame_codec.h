#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessel::sim {

// The reader's side of the serial frame format: FD, escaped sequence, command, data and FCS,
// FE. The same format runs in both directions, so tests also use it to read the replies.
constexpr uint8_t kFrameStart = 0xFD;
constexpr uint8_t kFrameEnd = 0xFE;
constexpr uint8_t kFrameEscape = 0xFF;
constexpr uint8_t kStatusCommand = 0x2A;

// The whole frame as it goes over the wire. `corruptFcs` flips a bit of the check sequence
// after it was computed, so that the receiver's check fails but the framing stays intact.
[[nodiscard]] std::vector<uint8_t> EncodeFrame(uint8_t sequence, uint8_t command,
                                               const uint8_t* data, size_t length,
                                               bool corruptFcs = false);

// Collects one frame at a time from wire bytes. A start byte anywhere begins a new frame, an
// invalid escape or an overflow abandons the frame, and only frames with at least sequence,
// command and FCS whose check sequence leaves the residue are reported.
class FrameDecoder {
  public:
    static constexpr size_t kCapacity = 512;

    // True when `byte` completed a valid frame; its content is then readable until the next Feed.
    [[nodiscard]] bool Feed(uint8_t byte);
    void Reset() { state_ = State::Hunt; }

    [[nodiscard]] uint8_t Sequence() const { return stored_[0]; }
    [[nodiscard]] uint8_t Command() const { return stored_[1]; }
    [[nodiscard]] const uint8_t* Data() const { return stored_ + 2; }
    [[nodiscard]] size_t DataLength() const { return count_ - 4; }

  private:
    enum class State { Hunt, InFrame, Escape };
    void Store(uint8_t value);

    State state_ = State::Hunt;
    uint8_t stored_[kCapacity]{};
    size_t count_ = 0;
    uint32_t crc_ = 0xFFFF;
};

}  // namespace tessel::sim
