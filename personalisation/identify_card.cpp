#include <cstring>
#include <string>

#include "card/prepare_card.h"
#include "personalisation/card_key_identity.h"
#include "personalisation/card_layout.h"
#include "personalisation/desk_report.h"
#include "personalisation/key_text.h"
#include "personalisation/operations.h"

namespace tessel {

namespace {

constexpr std::string_view kForeignCard = "карта не из системы ";

[[nodiscard]] bool IsFactoryKey(const uint8_t (&key)[16]) {
    return std::memcmp(key, kFactoryKey, sizeof key) == 0;
}

// A card that protects nothing is empty only when the factory key opens it; one that opens
// with a mix of the factory key and a key of the system is a make or removal stopped part way.
Outcome ReportUnprotectedCard(const CardDesk& desk) {
    TVexaLib& lib = desk.Lib;
    if (PrepareCard(lib, desk.Panel) != kCardReady) return Outcome::Failure;
    if (lib.AuthenticateCard(kFactoryKey) == 0) return Succeed(desk, "Пустая карта");

    CardKeyIdentity found;
    KeyBuffer applicationKey;
    (void)HexTextToBytes(desk.Panel.KeyText(), applicationKey.Bytes);
    if (OpenWithSystemMix(lib, desk.Settings.SystemKey, applicationKey.Bytes, found))
        return Fail(desk, kUnfinishedCard);
    return Fail(desk, kForeignCard);
}

}  // namespace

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
        if (!CardIsProtected(lib)) return Fail(desk, kUnfinishedCard);
        return Succeed(desk, "Карта программирования");
    }

    if (PrepareCard(lib, panel) != kCardReady) return Outcome::Failure;
    {
        // Any text is tried as it converts; the digit count only matters when making cards.
        KeyBuffer applicationKey;
        (void)HexTextToBytes(panel.KeyText(), applicationKey.Bytes);
        if (lib.AuthenticateCard(applicationKey.Bytes) == 0) {
            // The factory key in the box opens every empty card, which is not unfinished.
            if (!IsFactoryKey(applicationKey.Bytes) && !CardIsProtected(lib)) {
                return Fail(desk, kUnfinishedCard);
            }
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
        return ReportUnprotectedCard(desk);
    }
    return Fail(desk, kForeignCard);
}

}  // namespace tessel
