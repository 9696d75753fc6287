/*
 * Converts between key text and key bytes through kHexAlphabet, so only digits and uppercase A-F
 * count; ApplicationKeyFromText uses the digit count together with HexTextToBytes to accept
 * exactly 32 digits.
 */
#include "personalisation/key_text.h"

namespace tessel {

namespace {

int DigitValue(char c) {
    const size_t at = kHexAlphabet.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

uint8_t HexTextToBytes(std::string_view text, uint8_t (&destination)[16]) {
    size_t digits = 0;
    for (const char c : text) {
        const int v = DigitValue(c);
        if (v < 0) continue;
        const size_t index = digits / 2;
        if (index < sizeof destination) {
            // Each digit shifts the byte left and enters its low nibble; after two digits the byte
            // holds only them, e.g. "1F" gives 0x01, then 0x1F.
            destination[index] = static_cast<uint8_t>((destination[index] << 4) | v);
        }
        ++digits;
    }
    const size_t count = digits % 2 == 0 ? digits / 2 : (digits - 1) / 2 - 1;
    return static_cast<uint8_t>(count & 0xFF);
}

size_t HexDigitCount(std::string_view text) {
    size_t digits = 0;
    for (const char c : text) {
        if (DigitValue(c) >= 0) ++digits;
    }
    return digits;
}

bool ApplicationKeyFromText(std::string_view text, uint8_t (&key)[16]) {
    // The key is zeroed first, so a refused text leaves all zeros; non-digit characters between
    // the digits are still skipped.
    for (auto& b : key) b = 0;
    if (HexDigitCount(text) != 2 * sizeof key) return false;
    return HexTextToBytes(text, key) == sizeof key;
}

std::string BytesToHexText(const uint8_t* bytes, size_t length) {
    std::string text;
    text.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        text.push_back(kHexAlphabet[bytes[i] >> 4]);
        text.push_back(kHexAlphabet[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace tessel
