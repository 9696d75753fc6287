/*
 * Simulates an Ultralight EV1 with a fixed UID and 20 pages open to anyone, reachable only through
 * MakeUltralightEv1. SelectAnswer marks the card active; Transceive then answers GET_VERSION, READ
 * and WRITE, and any other command or a refused access deactivates it until the next select. There
 * is no authentication, lock-byte handling or write count.
 */
#include <algorithm>

#include "simulator/simulated_card.h"

namespace tessel::sim {

namespace {

constexpr uint8_t kGetVersion = 0x60;
constexpr uint8_t kRead = 0x30;
constexpr uint8_t kWrite = 0xA2;
constexpr uint8_t kAck = 0x0A;

// MIFARE Ultralight EV1 (MF0UL11): same SAK as the Ultralight C, but it knows GET_VERSION and
// has no triple-DES authentication. 20 pages, all open.
class UltralightEv1 final : public SimulatedCard {
  public:
    static constexpr uint8_t kPages = 20;

    UltralightEv1() {
        // With this UID, BCC0 is 0x88^0x04^0xE1^0x52 = 0x3F and BCC1 is 0x7A^0x3C^0x48^0x80 =
        // 0x8E.
        pages_[0] = {uid_[0], uid_[1], uid_[2],
                     static_cast<uint8_t>(0x88 ^ uid_[0] ^ uid_[1] ^ uid_[2])};
        pages_[1] = {uid_[3], uid_[4], uid_[5], uid_[6]};
        pages_[2] = {static_cast<uint8_t>(uid_[3] ^ uid_[4] ^ uid_[5] ^ uid_[6]), 0x48, 0x00, 0x00};
    }

    std::vector<uint8_t> SelectAnswer() override {
        active_ = true;
        std::vector<uint8_t> answer(3 + uid_.size());
        answer[0] = 0x44;
        std::copy(uid_.begin(), uid_.end(), answer.begin() + 3);
        return answer;
    }

    std::optional<std::vector<uint8_t>> Transceive(const uint8_t* bytes, size_t length) override {
        if (active_ && length == 1 && bytes[0] == kGetVersion)
            return std::vector<uint8_t>{0x00, 0x04, 0x03, 0x01, 0x01, 0x00, 0x0B, 0x03};
        if (active_ && length == 2 && bytes[0] == kRead) {
            auto pages = Read(bytes[1]);
            if (pages) return std::vector<uint8_t>(pages->begin(), pages->end());
            return std::nullopt;
        }
        if (active_ && length == 6 && bytes[0] == kWrite) {
            const uint8_t data[4] = {bytes[2], bytes[3], bytes[4], bytes[5]};
            if (Write(bytes[1], data)) return std::vector<uint8_t>{kAck};
            return std::nullopt;
        }
        active_ = false;
        return std::nullopt;
    }

    std::optional<std::array<uint8_t, 16>> Read(uint8_t page) override {
        // A start page of 20 or more fails and ends the session.
        if (!active_ || page >= kPages) {
            active_ = false;
            return std::nullopt;
        }
        std::array<uint8_t, 16> out{};
        for (int i = 0; i < 4; ++i) {
            // Wraps modulo 20 with no access check: READ of page 18 returns pages 18, 19, 0 and 1.
            const auto& p = pages_[(page + i) % kPages];
            std::copy(p.begin(), p.end(), out.begin() + 4 * i);
        }
        return out;
    }

    bool Write(uint8_t page, const uint8_t (&data)[4]) override {
        // Pages 0 to 3 are refused, so only 4 to 19 take writes; a refusal deactivates the card.
        if (!active_ || page < 4 || page >= kPages) {
            active_ = false;
            return false;
        }
        std::copy(data, data + 4, pages_[page].begin());
        return true;
    }

    void Reset() override { active_ = false; }

    std::unique_ptr<SimulatedCard> Clone() const override {
        // The copy constructor copies the UID, pages and active flag, so the clone changes
        // independently.
        return std::make_unique<UltralightEv1>(*this);
    }

  private:
    std::array<uint8_t, 7> uid_{0x04, 0xE1, 0x52, 0x7A, 0x3C, 0x48, 0x80};
    std::array<std::array<uint8_t, 4>, kPages> pages_{};
    bool active_ = false;
};

}  // namespace

std::unique_ptr<SimulatedCard> MakeUltralightEv1() { return std::make_unique<UltralightEv1>(); }

}  // namespace tessel::sim
