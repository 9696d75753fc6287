#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "card/secure_wipe.h"

namespace tessel {

// The sixteen characters that count as key digits; a digit's value is its position.
inline constexpr std::string_view kHexAlphabet = "0123456789ABCDEF";

// Reads key text into `destination` (cleared by the caller). Only "0"-"9" and uppercase
// "A"-"F" count; everything else, lowercase included, is skipped. The count is d/2 for an even
// number d of digits and (d-1)/2-1 for an odd one, modulo 256, so one digit gives 255 and 35
// digits give 16. Digits after the 32nd only count: they never reach the destination.
[[nodiscard]] uint8_t HexTextToBytes(std::string_view text, uint8_t (&destination)[16]);

// How many characters of `text` HexTextToBytes takes as digits.
[[nodiscard]] size_t HexDigitCount(std::string_view text);

// The key text rule of the card-making operations: exactly 32 digits, no more and no fewer
// (the count alone would let 35 digits through with three dropped). Fills `key` in key order.
[[nodiscard]] bool ApplicationKeyFromText(std::string_view text, uint8_t (&key)[16]);

// Two uppercase digits per byte, high nibble first, no separators.
[[nodiscard]] std::string BytesToHexText(const uint8_t* bytes, size_t length);

// A 16-byte key that is wiped when it goes out of scope.
struct KeyBuffer {
    uint8_t Bytes[16]{};
    KeyBuffer() = default;
    KeyBuffer(const KeyBuffer&) = delete;
    KeyBuffer& operator=(const KeyBuffer&) = delete;
    ~KeyBuffer() { SecureWipe(Bytes, sizeof Bytes); }
};

}  // namespace tessel
