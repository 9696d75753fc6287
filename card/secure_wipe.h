#pragma once

#include <cstddef>
#include <cstdint>

namespace tessel {

// Overwrites secrets with zeros in a way the optimiser may not drop as a dead store.
inline void SecureWipe(void* data, size_t length) {
    volatile uint8_t* bytes = static_cast<volatile uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) bytes[i] = 0;
}

template <typename T>
inline void SecureWipe(T& object) {
    SecureWipe(&object, sizeof object);
}

}  // namespace tessel
