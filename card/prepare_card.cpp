#include "card/prepare_card.h"

namespace tessel {

namespace {

// The Ultralight C does not know GET_VERSION; its silence is what tells it from its relatives.
constexpr uint8_t kCardSilent = 6;

uint8_t NoCard(StatusLabel& label) {
    label.ShowCardNote("Нет карты ");
    label.ShowOutcome("Неудача.Код ошибки 1.", LabelColour::Red);
    return kNoCard;
}

}  // namespace

uint8_t PrepareCard(TVexaLib& lib, StatusLabel& label) {
    lib.ResetCard();
    if (lib.SelectCard() != 0) return NoCard(label);
    if (lib.Card.CardType != 0) {
        label.ShowOutcome("Не Ultralight C ", LabelColour::Red);
        return kNotUltralightFamily;
    }
    if (lib.ProbeVersion() != kCardSilent) {
        label.ShowOutcome("Не Ultralight C ", LabelColour::Red);
        return kNotUltralightC;
    }
    lib.ResetCard();
    if (lib.SelectCard() != 0) return NoCard(label);
    return kCardReady;
}

bool ReselectCard(TVexaLib& lib) {
    lib.ResetCard();
    return lib.SelectCard() == 0;
}

}  // namespace tessel
