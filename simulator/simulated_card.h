#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessel::sim {

// A contactless card as the simulated reader sees it.
class SimulatedCard {
  public:
    virtual ~SimulatedCard() = default;
    // The select answer: 2 bytes, SAK, UID (the reader's 0x45 reply); selecting ends any
    // authentication. Empty when the card does not answer.
    [[nodiscard]] virtual std::vector<uint8_t> SelectAnswer() = 0;
    // A card command passed through with 0x4A; nullopt when the card stays silent.
    [[nodiscard]] virtual std::optional<std::vector<uint8_t>> Transceive(const uint8_t* bytes,
                                                                         size_t length) = 0;
    // READ of four pages; nullopt when refused.
    [[nodiscard]] virtual std::optional<std::array<uint8_t, 16>> Read(uint8_t page) = 0;
    // WRITE of one page; false when refused.
    [[nodiscard]] virtual bool Write(uint8_t page, const uint8_t (&data)[4]) = 0;
    // The reader's reset (0x22) and halt (0x43): the card goes back to idle.
    virtual void Reset() = 0;
    [[nodiscard]] virtual std::unique_ptr<SimulatedCard> Clone() const = 0;
};

// MIFARE Ultralight C as its data sheet describes it: 48 pages, 7-byte UID, 2-key 3DES key in
// pages 44-47 (write-only), AUTH0/AUTH1 protection, three-pass authentication. Any command the
// card refuses sends it back to idle: it then answers nothing until it is selected again.
// Copies share one card (keep a copy to look at the card after laying it on the reader);
// Clone() makes an independent card.
class UltralightC final : public SimulatedCard {
  public:
    static constexpr size_t kPages = 48;
    // Where the card's challenges (RndB) come from; replaceable to replay a known exchange.
    using ChallengeSource = std::function<void(uint8_t (&rndB)[8])>;
    // Factory state: AUTH0 0x30, AUTH1 0, the chip maker's default key ("BREAKMEIFYOUCAN!").
    explicit UltralightC(const std::array<uint8_t, 7>& uid = {0x04, 0x11, 0x22, 0x33, 0x44, 0x55,
                                                              0x66});

    std::vector<uint8_t> SelectAnswer() override;
    std::optional<std::vector<uint8_t>> Transceive(const uint8_t* bytes, size_t length) override;
    std::optional<std::array<uint8_t, 16>> Read(uint8_t page) override;
    bool Write(uint8_t page, const uint8_t (&data)[4]) override;
    void Reset() override;
    std::unique_ptr<SimulatedCard> Clone() const override;

    // Direct access for tests and the demo's page map (key pages included).
    [[nodiscard]] std::array<uint8_t, 4> Page(uint8_t page) const;
    void SetPage(uint8_t page, const std::array<uint8_t, 4>& data);
    // The key in key order (bytes 0-7 the first DES key); also rewrites pages 44-47.
    void SetKey(const std::array<uint8_t, 16>& keyOrder);
    [[nodiscard]] bool Authenticated() const;
    void SetChallengeSource(ChallengeSource source);
    // Page writes accepted so far (to check what an operation wrote).
    [[nodiscard]] size_t WriteCount() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// A MIFARE Classic card (SAK 0x08): selectable, answers nothing else.
[[nodiscard]] std::unique_ptr<SimulatedCard> MakeClassicCard();
// A MIFARE Ultralight EV1 (SAK 0x00): answers GET_VERSION.
[[nodiscard]] std::unique_ptr<SimulatedCard> MakeUltralightEv1();

}  // namespace tessel::sim
