#pragma once

#include <cstdint>

namespace tessel {

// Decides which bytes of a traced exchange are secret (shown as "**"). The reader link knows
// nothing of what the bytes mean; the card layer that does installs one.
class TraceMask {
  public:
    virtual ~TraceMask() = default;
    // Data byte `index` of a request with `command` and the given data.
    [[nodiscard]] virtual bool RequestByteSecret(uint8_t command, const uint8_t* data,
                                                 uint32_t length, uint32_t index) const = 0;
    // Byte `index` of the data reply that answered `command`, whose request began with
    // `firstDataByte` (0 when it had no data).
    [[nodiscard]] virtual bool ReplyByteSecret(uint8_t command, uint8_t firstDataByte,
                                               uint32_t index) const = 0;
};

}  // namespace tessel
