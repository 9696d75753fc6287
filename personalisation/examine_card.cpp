#include "personalisation/examine_card.h"

#include <algorithm>

#include "card/prepare_card.h"
#include "card/secure_wipe.h"
#include "personalisation/card_layout.h"
#include "personalisation/desk_report.h"
#include "personalisation/key_text.h"

namespace tessel {

namespace {

constexpr uint8_t kChipPage = 0;
constexpr uint8_t kConfigurationPage = 40;  // lock bytes 2-3, counter, AUTH0, AUTH1
constexpr uint8_t kGetVersion = 0x60;

// Identification run on the inspection's behalf: it takes the key text from the operator's
// panel, and keeps the message and the fields it fills to itself.
class IdentificationCapture final : public OperatorPanel {
  public:
    explicit IdentificationCapture(OperatorPanel& panel) : panel_(panel) {}

    [[nodiscard]] std::string KeyText() const override { return panel_.KeyText(); }
    void SetKeyText(std::string_view) override {}
    [[nodiscard]] std::string FormatText() const override { return panel_.FormatText(); }
    void SelectFormat(int) override {}
    [[nodiscard]] std::string FacilityText() const override { return facility_; }
    void SetFacilityText(std::string_view text) override { facility_ = text; }
    [[nodiscard]] int CardNumber() const override { return number_; }
    void SetCardNumber(int value) override { number_ = value; }
    [[nodiscard]] bool IncrementNumber() const override { return false; }
    void ShowOutcome(std::string_view text, LabelColour colour) override {
        message_ = text;
        colour_ = colour;
    }
    // "No card" is news for the operator whoever asked.
    void ShowCardNote(std::string_view text) override { panel_.ShowCardNote(text); }

    [[nodiscard]] const std::string& Message() const { return message_; }
    [[nodiscard]] LabelColour Colour() const { return colour_; }
    [[nodiscard]] const std::string& Facility() const { return facility_; }

  private:
    OperatorPanel& panel_;
    std::string facility_;
    int number_ = 0;
    std::string message_;
    LabelColour colour_ = LabelColour::Unchanged;
};

// Identification's messages, trailing blanks left off, and the kinds they name; a working
// card's message goes on with its facility code and number.
struct KindRow {
    std::string_view Message;
    NamedKind Kind;
};
constexpr KindRow kKinds[] = {
    {"Карта Инициализации", {"initialization", "initialization card"}},
    {"Карта программирования", {"programming", "programming card"}},
    {"Системная Карта", {"system", "system card"}},
    {"Рабочая карта ", {"working", "working card"}},
    {"Ошибка чтения", {"working-unreadable", "working card, record unreadable"}},
    {"Пустая карта", {"empty", "empty card"}},
    {"Карта не дописана", {"interrupted", "card left part way by an interrupted write"}},
    {"карта не из системы", {"foreign", "foreign card"}},
};

std::string UidOf(const CardState& card) {
    return HexText(card.Uid, std::min<size_t>(card.UidLength, sizeof card.Uid));
}

// A card that answered GET_VERSION stays selected, so it can be asked again for the bytes.
std::string OtherChip(TVexaLib& lib, uint8_t prepared) {
    if (prepared == kNotUltralightFamily) return ChipFromSak(lib.Card.CardType);
    uint8_t answer[32];
    if (lib.Transceive(&kGetVersion, 1, answer) != 0) return ChipFromVersion(answer, 0);
    return ChipFromVersion(answer, std::min<size_t>(lib.ReplyLength, sizeof answer));
}

// Opens the card with the keys identification tries, in its order and no others: the
// SystemKey, the key given, the factory key, then the mixes of the first two with the factory
// key that a make or removal stopped part way leaves. Leaves the card authenticated with the
// key `found` names, or, when none opens it, freshly prepared without a key. False when the
// card has gone.
[[nodiscard]] bool OpenWithIdentificationsKeys(const CardDesk& desk, CardKeyIdentity& found) {
    TVexaLib& lib = desk.Lib;
    KeyBuffer given;
    (void)HexTextToBytes(desk.Panel.KeyText(), given.Bytes);
    const struct {
        const uint8_t (&Key)[16];
        KeyName Name;
    } keys[] = {{desk.Settings.SystemKey, KeyName::SystemKey},
                {given.Bytes, KeyName::Given},
                {kFactoryKey, KeyName::Factory}};
    for (const auto& key : keys) {
        if (PrepareCard(lib, desk.Panel) != kCardReady) return false;
        if (lib.AuthenticateCard(key.Key) == 0) {
            found = {key.Name};
            return true;
        }
    }
    // Only after every whole key was refused: a card of the system never pays for these.
    if (OpenWithSystemMix(lib, desk.Settings.SystemKey, given.Bytes, found)) return true;
    found = {KeyName::None};
    return PrepareCard(lib, desk.Panel) == kCardReady;
}

}  // namespace

NamedKind KindOfIdentification(std::string_view message) {
    for (const KindRow& row : kKinds)
        if (message.substr(0, row.Message.size()) == row.Message) return row.Kind;
    return {};
}

Outcome InspectCard(const CardDesk& desk, CardInspection& inspection) {
    TVexaLib& lib = desk.Lib;
    inspection = CardInspection{};

    const uint8_t prepared = PrepareCard(lib, desk.Panel);
    if (prepared == kNoCard) return Outcome::Failure;
    inspection.Uid = UidOf(lib.Card);
    if (prepared != kCardReady) {
        // The preparation has said "Не Ultralight C "; the inspection still says what it is.
        inspection.Chip = OtherChip(lib, prepared);
        inspection.KindToken = "not-ultralight-c";
        inspection.Kind = "not an Ultralight C";
        return Outcome::Success;
    }
    inspection.Chip = "MIFARE Ultralight C";
    inspection.UltralightC = true;

    IdentificationCapture identification(desk.Panel);
    (void)IdentifyCard(CardDesk{lib, identification, desk.Settings});
    inspection.IdentificationMessage = identification.Message();
    const NamedKind kind = KindOfIdentification(identification.Message());
    // The card went away during identification: its message says so.
    if (kind.Token.empty()) return Fail(desk, identification.Message());
    inspection.KindToken = kind.Token;
    inspection.Kind = kind.Text;
    if (kind.Token == "working") {
        inspection.Facility = std::stoull(identification.Facility());
        inspection.Number = static_cast<uint16_t>(identification.CardNumber());
    }

    // The chip's pages, with the key that opens the card when there is one: without it a
    // protected card keeps pages 40-43 to itself. A failed read ends the card's selection, so
    // the read that may fail comes last.
    if (!OpenWithIdentificationsKeys(desk, inspection.Key)) return Outcome::Failure;
    CardPages pages;
    uint8_t block[16];
    if (lib.ReadPages(kChipPage, block) == 0) pages.StoreBlock(kChipPage, block);
    if (kind.Token == "programming" && inspection.Key == CardKeyIdentity{KeyName::SystemKey} &&
        lib.ReadPages(kProgrammingRecordPage, block) == 0) {
        // Pages 16-19 hold the format bytes; the application key's image starts on page 21.
        pages.StoreBlock(kProgrammingRecordPage, block);
        inspection.Format = ProgrammingFormat(pages);
    }
    if (lib.ReadPages(kConfigurationPage, block) == 0) pages.StoreBlock(kConfigurationPage, block);
    SecureWipe(block, sizeof block);
    inspection.Pages = DecodeChipPages(pages);

    desk.Panel.ShowOutcome(identification.Message(), identification.Colour());
    return Outcome::Success;
}

std::vector<DecodedLine> InspectionLines(const CardInspection& inspection) {
    std::vector<DecodedLine> lines;
    lines.push_back({"chip", inspection.Chip});
    lines.push_back({"uid", inspection.Uid});
    lines.push_back({"kind", inspection.Kind});
    if (!inspection.UltralightC) return lines;
    if (inspection.Facility) lines.push_back({"facility", std::to_string(*inspection.Facility)});
    if (inspection.Number) lines.push_back({"number", std::to_string(*inspection.Number)});
    if (inspection.Format) lines.push_back({"format", *inspection.Format});
    lines.push_back({"key", CardKeyText(inspection.Key)});
    for (DecodedLine& line : ChipLines(inspection.Pages)) lines.push_back(std::move(line));
    return lines;
}

}  // namespace tessel
