#pragma once

#include <cstddef>
#include <cstdint>

namespace tessel {

// Unpredictable bytes for authentication challenges.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // False when the generator could not deliver; the bytes are then not to be used.
    [[nodiscard]] virtual bool Fill(uint8_t* out, size_t length) = 0;
};

// The operating system's cryptographic generator.
RandomSource& OsRandom();

}  // namespace tessel
