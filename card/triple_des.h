#pragma once

#include <cstdint>

namespace tessel {

// One FIPS 46-3 DES operation on a 64-bit block; `decipher` 0 enciphers, anything else
// deciphers. Blocks and keys are read with their first byte most significant.
void DesBlock(const uint8_t (&in)[8], uint8_t (&out)[8], const uint8_t (&key)[8], uint8_t decipher);

// 2-key EDE triple DES in CBC, in place, over `length` bytes rounded up to whole blocks.
// `chaining` 1 = send chaining (CBC encryption), else receive chaining (CBC decryption);
// `direction` 0 = encipher, else decipher. The IV is carried over to the next call.
void TripleDesCbc(const uint8_t (&key)[16], uint8_t (&iv)[8], uint8_t* data, uint8_t length,
                  uint8_t chaining, uint8_t direction);

}  // namespace tessel
