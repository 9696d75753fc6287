#include "simulator/simulated_card.h"

namespace tessel::sim {

namespace {

// Only the select matters: the system must recognise the card by its SAK and turn it away.
class ClassicCard final : public SimulatedCard {
  public:
    std::vector<uint8_t> SelectAnswer() override {
        return {0x04, 0x00, 0x08, 0xA1, 0xB2, 0xC3, 0xD4};
    }
    std::optional<std::vector<uint8_t>> Transceive(const uint8_t*, size_t) override {
        return std::nullopt;
    }
    std::optional<std::array<uint8_t, 16>> Read(uint8_t) override { return std::nullopt; }
    bool Write(uint8_t, const uint8_t (&)[4]) override { return false; }
    void Reset() override {}
    std::unique_ptr<SimulatedCard> Clone() const override {
        return std::make_unique<ClassicCard>(*this);
    }
};

}  // namespace

std::unique_ptr<SimulatedCard> MakeClassicCard() { return std::make_unique<ClassicCard>(); }

}  // namespace tessel::sim
