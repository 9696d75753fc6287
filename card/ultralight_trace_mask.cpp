/*
 * Tells the exchange trace which bytes are key material to hide: data bytes written to a key page,
 * and read-reply bytes that fall on one.
 */
#include "card/ultralight_trace_mask.h"

namespace tessel {

namespace {

constexpr uint8_t kReadCommand = 0x51;
constexpr uint8_t kWriteCommand = 0x52;

// Pages 21-24 carry the application key inside the programming record; 44-47 the card key.
bool SecretPage(uint32_t page) { return (page >= 21 && page <= 24) || (page >= 44 && page <= 47); }

}  // namespace

bool UltralightTraceMask::RequestByteSecret(uint8_t command, const uint8_t* data, uint32_t length,
                                            uint32_t index) const {
    if (command != kWriteCommand || length < 1 || data == nullptr) return false;
    // Byte 0 of a write is the page number and stays visible; bytes 1 to 4 are that page's data.
    return index >= 1 && index <= 4 && SecretPage(data[0]);
}

bool UltralightTraceMask::ReplyByteSecret(uint8_t command, uint8_t firstDataByte,
                                          uint32_t index) const {
    if (command != kReadCommand) return false;
    // A read reply runs over consecutive 4-byte pages: with firstDataByte 20, index 5 gives page
    // 21, a key page.
    return SecretPage(uint32_t{firstDataByte} + index / 4);
}

}  // namespace tessel
