/*
 * Test helpers that turn hex text into bytes, fill fixed arrays from hex text, and copy raw memory
 * into vectors for comparison.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::test {

// "0A 1b2C" -> {0x0A, 0x1B, 0x2C}; blanks are ignored.
inline std::vector<uint8_t> Hex(std::string_view text) {
    std::vector<uint8_t> bytes;
    // -1 means no high nibble is waiting, so a lone trailing digit is dropped: "ABC" gives {0xAB}.
    int high = -1;
    for (char ch : text) {
        int nibble = -1;
        if (ch >= '0' && ch <= '9') nibble = ch - '0';
        if (ch >= 'a' && ch <= 'f') nibble = ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') nibble = ch - 'A' + 10;
        // Any character that is not a hex digit is skipped, not only blanks: "0x1F" reads 0, 1 and
        // F and gives {0x01}.
        if (nibble < 0) continue;
        if (high < 0) {
            high = nibble;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | nibble));
            high = -1;
        }
    }
    return bytes;
}

template <size_t N>
void Fill(uint8_t (&out)[N], std::string_view text) {
    const auto bytes = Hex(text);
    // Longer text is cut off at N bytes; shorter text is padded with zeros.
    for (size_t i = 0; i < N; ++i) out[i] = i < bytes.size() ? bytes[i] : 0;
}

inline std::vector<uint8_t> Bytes(const uint8_t* data, size_t length) {
    return {data, data + length};
}

template <size_t N>
std::vector<uint8_t> Bytes(const uint8_t (&data)[N]) {
    return {data, data + N};
}

}  // namespace tessel::test
