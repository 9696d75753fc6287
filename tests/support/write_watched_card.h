#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "simulator/simulated_card.h"

namespace tessel::test {

// An Ultralight C that calls `beforeWrite` with the page ahead of each page write, from
// whichever thread serves the reader; the pages are those of the card it wraps.
class WriteWatchedCard final : public sim::SimulatedCard {
  public:
    WriteWatchedCard(sim::UltralightC card, std::function<void(uint8_t page)> beforeWrite)
        : card_(std::move(card)), beforeWrite_(std::move(beforeWrite)) {}
    std::vector<uint8_t> SelectAnswer() override { return card_.SelectAnswer(); }
    std::optional<std::vector<uint8_t>> Transceive(const uint8_t* bytes, size_t length) override {
        return card_.Transceive(bytes, length);
    }
    std::optional<std::array<uint8_t, 16>> Read(uint8_t page) override { return card_.Read(page); }
    bool Write(uint8_t page, const uint8_t (&data)[4]) override {
        if (beforeWrite_) beforeWrite_(page);
        return card_.Write(page, data);
    }
    void Reset() override { card_.Reset(); }
    std::unique_ptr<SimulatedCard> Clone() const override {
        return std::make_unique<WriteWatchedCard>(*this);
    }

  private:
    sim::UltralightC card_;
    std::function<void(uint8_t)> beforeWrite_;
};

}  // namespace tessel::test
