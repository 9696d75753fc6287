#pragma once

#include "reader/trace_mask.h"

namespace tessel {

// Hides the key pages of an Ultralight C and of the system's programming record from the
// exchange trace: the bytes written to them and the bytes read back from them.
class UltralightTraceMask final : public TraceMask {
  public:
    [[nodiscard]] bool RequestByteSecret(uint8_t command, const uint8_t* data, uint32_t length,
                                         uint32_t index) const override;
    [[nodiscard]] bool ReplyByteSecret(uint8_t command, uint8_t firstDataByte,
                                       uint32_t index) const override;
};

}  // namespace tessel
