#include <optional>

#include "card/prepare_card.h"
#include "personalisation/card_layout.h"
#include "personalisation/desk_report.h"
#include "personalisation/key_text.h"
#include "personalisation/operations.h"

namespace tessel {

// Puts a site's key and output format back into the panel from its programming card. Any
// card that accepts the system key is read as one. Nothing is taken over unless all 48 bytes
// were read.
Outcome LoadProgrammingSettings(const CardDesk& desk) {
    TVexaLib& lib = desk.Lib;
    OperatorPanel& panel = desk.Panel;
    if (PrepareCard(lib, panel) != kCardReady) return Outcome::Failure;
    if (lib.AuthenticateCard(desk.Settings.SystemKey) != 0) {
        return Fail(desk, "Ошибка аутентефикации ");
    }

    ProgrammingRecord record;
    KeyBuffer block;
    for (int i = 0; i < 3; ++i) {
        const auto page = static_cast<uint8_t>(kProgrammingRecordPage + 4 * i);
        if (lib.ReadPages(page, block.Bytes) != 0) return Fail(desk, "Ошибка чтения ");
        record.StoreBlock(i, block.Bytes);
    }

    KeyBuffer key;
    record.ApplicationKey(key.Bytes);
    std::string keyText = BytesToHexText(key.Bytes, sizeof key.Bytes);
    panel.SetKeyText(keyText);
    SecureWipe(keyText.data(), keyText.size());
    const std::optional<int> format =
        OutputFormatIndex(record.Bytes[ProgrammingRecord::kFormatBitsByte],
                          record.Bytes[ProgrammingRecord::kFormatFlagsByte]);
    if (format) panel.SelectFormat(*format);
    return Succeed(desk, "Карта загружена");
}

}  // namespace tessel
