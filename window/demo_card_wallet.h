#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "personalisation/card_key_identity.h"
#include "simulator/simulated_card.h"
#include "simulator/simulated_reader.h"
#include "window/demo_page_regions.h"

namespace tessel {

// The virtual cards of the demo reader: a wallet from which the operator lays a card on the
// simulated reader and into which a card taken off goes back, its memory kept. The wallet is
// the only one to lay cards on that reader or take them off.
class CardWallet {
  public:
    enum class Kind { UltralightC, Classic, UltralightEv1 };

    struct Card {
        int Id = 0;
        Kind CardKind = Kind::UltralightC;
        std::string Uid;   // hex digits, as the card gives it when selected
        std::string Name;  // "Ultralight C 04... — working card"
    };

    // Starts with one MIFARE Classic card and one Ultralight EV1, nothing on the reader.
    explicit CardWallet(sim::SimulatedReader& reader);
    ~CardWallet();
    CardWallet(const CardWallet&) = delete;
    CardWallet& operator=(const CardWallet&) = delete;

    // Makes an empty Ultralight C with a UID of its own and puts it into the wallet.
    int NewUltralightC();
    // Lays card `id` from the wallet on the reader; the card lying there goes back into the
    // wallet first. False when no such card is in the wallet.
    bool Lay(int id);
    // Takes the card off the reader into the wallet; false when the reader holds none.
    bool TakeOff();
    // Has the card on the reader (or the next one laid) lifted off right after its next
    // `writes` page writes, as a hasty operator would; 0: never.
    void LiftAfterWrites(int writes);
    // Puts a card that was lifted off back into the wallet; true when one was.
    bool CollectLifted();
    // Which key the card on the reader answers to; nullopt unless an Ultralight C lies there.
    [[nodiscard]] std::optional<CardKeyIdentity> KeyOnReader(const uint8_t (&systemKey)[16],
                                                             const uint8_t (&givenKey)[16]) const;

    // The cards in the wallet, in the order they were made.
    [[nodiscard]] std::vector<Card> InWallet() const;
    [[nodiscard]] std::optional<Card> OnReader() const;
    // The pages of the card on the reader, masked pages left zero; nullopt unless an
    // Ultralight C lies there.
    [[nodiscard]] std::optional<DemoPageImage> PagesOnReader() const;

  private:
    struct Slot {
        Card Face;
        std::unique_ptr<sim::SimulatedCard> Body;  // null while it lies on the reader
    };
    int Add(Kind kind, std::unique_ptr<sim::SimulatedCard> body);
    [[nodiscard]] Card Describe(const Slot& slot, const sim::SimulatedCard* body) const;

    sim::SimulatedReader& reader_;
    std::vector<Slot> cards_;
    std::optional<int> onReader_;
    int nextId_ = 1;
    int ultralightCount_ = 0;
    int liftAfter_ = 0;
};

// What an Ultralight C holds, told by page ranges alone (not an identification: the marker is
// not compared and no key is tried): "empty", "initialization card", "programming card",
// "system card", "working card", or "working record" for a record on an open card.
[[nodiscard]] const char* DemoCardContents(const DemoPageImage& pages);

}  // namespace tessel
