#pragma once

#include <cstddef>
#include <cstdint>

#include "card/random_source.h"

namespace tessel::test {

// Challenges for the host side of authentication in tests: any bytes do, as long as
// successive authentications get different ones.
class CountingRandom final : public RandomSource {
  public:
    bool Fill(uint8_t* out, size_t length) override {
        for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(next_ * 37 + i);
        ++next_;
        return true;
    }

  private:
    uint8_t next_ = 1;
};

}  // namespace tessel::test
