#include <algorithm>
#include <cstdint>

#include "card/prepare_card.h"
#include "personalisation/card_layout.h"
#include "personalisation/desk_report.h"
#include "personalisation/integer_text.h"
#include "personalisation/issue_ticket.h"
#include "personalisation/key_text.h"
#include "personalisation/operations.h"
#include "personalisation/unfinished_card.h"

namespace tessel {

namespace {

constexpr int64_t kLargestFacility = (int64_t{1} << 48) - 1;
constexpr int kLargestCardNumber = 65535;

}  // namespace

// Issues a card with a facility code and card number. The card must still hold the factory
// key, or be one that an interrupted run of this button left; it is authenticated before
// anything is written, so a foreign or already issued card is left untouched.
Outcome MakeWorkingCard(const CardDesk& desk) {
    OperatorPanel& panel = desk.Panel;
    const int64_t facility = StrToInt64(panel.FacilityText());
    if (facility > kLargestFacility) {
        panel.ShowOutcome("Фасилити должен быть меньше 281474976710656", LabelColour::Red);
        panel.SetFacilityText("281474976710655");
        return Outcome::Failure;
    }
    if (facility < 0) return Fail(desk, "Фасилити не может быть отрицательным");

    const int number = panel.CardNumber();
    // The number is reserved before anything else: one that a card still holds is refused
    // without touching the card or moving the card-number box.
    IssueTicket ticket(desk, {"make", "working", static_cast<uint64_t>(facility), number, {}});
    if (ticket.Refused()) return Outcome::Failure;
    // The number is used up from here on, whatever happens to the card, so that a number
    // that might have reached a card is never issued twice.
    if (panel.IncrementNumber()) panel.SetCardNumber(std::min(number + 1, kLargestCardNumber));

    TVexaLib& lib = desk.Lib;
    if (PrepareCard(lib, panel) != kCardReady) return Outcome::Failure;
    KeyBuffer applicationKey;
    if (!ApplicationKeyFromText(panel.KeyText(), applicationKey.Bytes)) {
        return Fail(desk, kKeyLengthWrong);
    }

    // An initialization card carries the marker; a record and key on it would give it the
    // marks of a system card.
    uint8_t pages[16];
    if (lib.ReadPages(kMarkerPage, pages) != 0) return Fail(desk, kNoAccess);
    if (IsMarker(pages, desk.Settings.SystemMarker)) return Fail(desk, kInitializationCardFound);

    // Only a card that refuses the factory key pays for the second test.
    if (lib.AuthenticateCard(kFactoryKey) != 0 && !OpenUnfinishedCard(desk, applicationKey.Bytes)) {
        return Fail(desk, kAuthenticationRefused);
    }
    WorkingRecord record;
    record.CardNumber = static_cast<uint16_t>(number & 0xFFFF);
    record.FacilityCode = static_cast<uint64_t>(facility);
    uint8_t recordBytes[16];
    record.Encode(recordBytes);
    ticket.Writing();
    if (lib.WritePages(kWorkingRecordPage, recordBytes) != 0) return Fail(desk, kWriteRefused);
    KeyBuffer image;
    KeyPageImage(applicationKey.Bytes, image.Bytes);
    if (lib.WritePages(kKeyPage, image.Bytes) != 0) return Fail(desk, kKeyChangeFailed);
    if (lib.WritePage(kAuth0Page, kAuth0ProtectedPage) != 0) return Fail(desk, kProtectFailed);
    return ticket.Succeed(kCardMade);
}

}  // namespace tessel
