#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessel::test {

// The reader's frame format written out a second time, independently of the link's own code,
// so that tests can build replies and read requests without trusting what they test.

// FCS-16 (CRC-16/X-25) over `bytes`: preset 0xFFFF, reflected 0x8408, not complemented.
[[nodiscard]] uint16_t Fcs16Register(std::span<const uint8_t> bytes, uint16_t start = 0xFFFF);

// FD, escaped sequence, command, data and FCS (low byte first), FE.
[[nodiscard]] std::vector<uint8_t> EncodeFrame(uint8_t sequence, uint8_t command,
                                               std::span<const uint8_t> data = {});

struct DecodedFrame {
    uint8_t Sequence = 0;
    uint8_t Command = 0;
    std::vector<uint8_t> Data;
    // Sequence, command, data and FCS as they were before escaping.
    std::vector<uint8_t> Unescaped;
};

// Exactly one frame, FD to FE, with a valid escape sequence and FCS; nullopt otherwise.
[[nodiscard]] std::optional<DecodedFrame> DecodeFrame(std::span<const uint8_t> wire);

// The 40 data bytes a reader answers to the probe (0x00): 1C 03 00 at 21-23, `id` at 32-35.
[[nodiscard]] std::vector<uint8_t> ProbeData(std::array<uint8_t, 4> id = {0x11, 0x22, 0x33, 0x44});

// "01 02 FF" (upper-case, single spaces, no trailing blank).
[[nodiscard]] std::string Hex(std::span<const uint8_t> bytes);

}  // namespace tessel::test
