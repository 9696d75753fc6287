#include <string>

#include "card/prepare_card.h"
#include "personalisation/card_layout.h"
#include "personalisation/desk_report.h"
#include "personalisation/key_text.h"
#include "personalisation/operations.h"

namespace tessel {

// Tells the card's kind from three facts: the marker on pages 4-7, whether pages 36-39 read
// without a key, and which key the card accepts. Never writes. Each key attempt starts from
// a freshly prepared card, since a refused authentication leaves the card unselected.
Outcome IdentifyCard(const CardDesk& desk) {
    TVexaLib& lib = desk.Lib;
    OperatorPanel& panel = desk.Panel;
    uint8_t pages[16];

    if (PrepareCard(lib, panel) != kCardReady) return Outcome::Failure;
    // A system card carries the marker too, but its pages 36-39 need its key.
    if (lib.ReadPages(kMarkerPage, pages) == 0 && IsMarker(pages, desk.Settings.SystemMarker) &&
        lib.ReadPages(kWorkingRecordPage, pages) == 0) {
        return Succeed(desk, "Карта Инициализации");
    }

    if (PrepareCard(lib, panel) != kCardReady) return Outcome::Failure;
    if (lib.AuthenticateCard(desk.Settings.SystemKey) == 0) {
        return Succeed(desk, "Карта программирования");
    }

    if (PrepareCard(lib, panel) != kCardReady) return Outcome::Failure;
    {
        // Any text is tried as it converts; the digit count only matters when making cards.
        KeyBuffer applicationKey;
        (void)HexTextToBytes(panel.KeyText(), applicationKey.Bytes);
        if (lib.AuthenticateCard(applicationKey.Bytes) == 0) {
            if (lib.ReadPages(kMarkerPage, pages) == 0 &&
                IsMarker(pages, desk.Settings.SystemMarker)) {
                return Succeed(desk, "Системная Карта");
            }
            if (lib.ReadPages(kWorkingRecordPage, pages) != 0) return Fail(desk, "Ошибка чтения ");
            const WorkingRecord record = WorkingRecord::Decode(pages);
            const std::string facility = std::to_string(record.FacilityCode);
            const std::string number = std::to_string(record.CardNumber);
            panel.SetFacilityText(facility);
            panel.SetCardNumber(record.CardNumber);
            return Succeed(desk, "Рабочая карта " + facility + "." + number);
        }
    }

    if (PrepareCard(lib, panel) != kCardReady) return Outcome::Failure;
    if (lib.ReadPages(kAuth0Page, pages) == 0 && pages[0] == kAuth0OpenPage[0] &&
        pages[1] == kAuth0OpenPage[1] && pages[2] == kAuth0OpenPage[2] &&
        pages[3] == kAuth0OpenPage[3]) {
        return Succeed(desk, "Пустая карта");
    }
    return Fail(desk, "карта не из системы ");
}

}  // namespace tessel
