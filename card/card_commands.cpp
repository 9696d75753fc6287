#include <algorithm>
#include <cstring>

#include "card/secure_wipe.h"
#include "card/vexa_lib.h"

namespace tessel {

namespace {

constexpr uint8_t kResetCommand = 0x22;
constexpr uint8_t kHaltCommand = 0x43;
constexpr uint8_t kSelectCommand = 0x45;
constexpr uint8_t kPassThroughCommand = 0x4A;
constexpr uint8_t kReadCommand = 0x51;
constexpr uint8_t kWriteCommand = 0x52;

constexpr uint8_t kCardSilent = 6;
constexpr uint8_t kLinkFailure = 255;
constexpr int kSelectTries = 3;
// Two bytes the system ignores, the SAK, and a UID of at least four bytes.
constexpr uint32_t kShortestSelectAnswer = 7;
constexpr uint32_t kUidOffset = 3;
constexpr uint8_t kGetVersion = 0x60;
constexpr uint32_t kWriteDataLength = 17;

}  // namespace

void TVexaLib::ResetCard() {
    (void)Execute(kResetCommand, 0);
    Card = CardState{};
}

uint8_t TVexaLib::SelectCard() {
    if (Card.Selected == 1) return 0;
    Card = CardState{};
    SendData[0] = 0x00;
    uint8_t status = kCardSilent;
    for (int attempt = 0; attempt < kSelectTries; ++attempt) {
        status = Execute(kSelectCommand, 1);
        if (status == 0) break;
    }
    if (status != 0) return kCardSilent;
    if (ReplyLength < kShortestSelectAnswer) {
        (void)Execute(kHaltCommand, 0);
        return kCardSilent;
    }
    Card.CardType = Reply[2];
    Card.UidLength = static_cast<uint8_t>(ReplyLength - kUidOffset);
    std::memcpy(Card.Uid, Reply + kUidOffset, sizeof Card.Uid);
    Card.Selected = 1;
    return 0;
}

uint8_t TVexaLib::Transceive(const uint8_t* bytes, uint32_t count, uint8_t (&answer)[32]) {
    std::memset(answer, 0, sizeof answer);
    // The leading 0x01 and the card bytes must fit the send area.
    if (count > kBufferSize - 1) return kLinkFailure;
    SendData[0] = 0x01;
    if (count > 0) std::memcpy(SendData + 1, bytes, count);
    const uint8_t status = Execute(kPassThroughCommand, count + 1);
    // Copied whatever the status: after a failure these are the last data answer's bytes.
    std::memcpy(answer, Reply, std::min<uint32_t>(ReplyLength, sizeof answer));
    return status;
}

uint8_t TVexaLib::ReadPages(uint8_t page, uint8_t (&out)[16]) {
    SendData[0] = page;
    const uint8_t status = Execute(kReadCommand, 1);
    std::memcpy(out, Reply, sizeof out);
    return status;
}

uint8_t TVexaLib::CheckedRead(uint8_t page) {
    SendData[0] = page;
    const uint8_t status = Execute(kReadCommand, 1);
    if (status != 0) Card.Selected = 0;
    return status;
}

uint8_t TVexaLib::WritePage(uint8_t page, const uint8_t (&data)[4]) {
    SendData[0] = page;
    std::memcpy(SendData + 1, data, sizeof data);
    std::memset(SendData + 1 + sizeof data, 0, kWriteDataLength - 1 - sizeof data);
    const uint8_t status = Execute(kWriteCommand, kWriteDataLength);
    // Key pages pass through here; they need not linger in the send area.
    SecureWipe(SendData, kWriteDataLength);
    return status;
}

uint8_t TVexaLib::WritePages(uint8_t page, const uint8_t (&data)[16]) {
    // A failed page ends the run: reporting only the last page's status would let a failure
    // in the first three pages pass for success.
    for (uint32_t i = 0; i < 4; ++i) {
        uint8_t four[4];
        std::memcpy(four, data + 4 * i, sizeof four);
        const uint8_t status = WritePage(static_cast<uint8_t>(page + i), four);
        SecureWipe(four);
        if (status != 0) return status;
    }
    return 0;
}

uint8_t TVexaLib::ProbeVersion() {
    uint8_t answer[32];
    return Transceive(&kGetVersion, 1, answer);
}

}  // namespace tessel
