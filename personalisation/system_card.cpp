#include "card/prepare_card.h"
#include "personalisation/card_layout.h"
#include "personalisation/desk_report.h"
#include "personalisation/issue_ticket.h"
#include "personalisation/key_text.h"
#include "personalisation/operations.h"
#include "personalisation/unfinished_card.h"

namespace tessel {

// The card must still hold the factory key, or be one that an interrupted run of this button
// left. Authentication comes before the first write, so that any other card refusing that key
// (a finished one included) is left exactly as it was.
Outcome MakeSystemCard(const CardDesk& desk) {
    TVexaLib& lib = desk.Lib;
    if (PrepareCard(lib, desk.Panel) != kCardReady) return Outcome::Failure;

    KeyBuffer applicationKey;
    if (!ApplicationKeyFromText(desk.Panel.KeyText(), applicationKey.Bytes)) {
        return Fail(desk, kKeyLengthWrong);
    }
    IssueTicket ticket(desk, {"make", "system", {}, {}, {}});
    if (ticket.Refused()) return Outcome::Failure;
    // Only a card that refuses the factory key pays for the second test.
    if (lib.AuthenticateCard(kFactoryKey) != 0 && !OpenUnfinishedCard(desk, applicationKey.Bytes)) {
        return Fail(desk, kAuthenticationRefused);
    }
    ticket.Writing();
    if (lib.WritePages(kMarkerPage, desk.Settings.SystemMarker) != 0) {
        return Fail(desk, kWriteRefused);
    }
    KeyBuffer image;
    KeyPageImage(applicationKey.Bytes, image.Bytes);
    if (lib.WritePages(kKeyPage, image.Bytes) != 0) return Fail(desk, kKeyChangeFailed);
    if (lib.WritePage(kAuth0Page, kAuth0ProtectedPage) != 0) return Fail(desk, kProtectFailed);
    // The marker goes on once more after AUTH0, as the card's established write order has it.
    if (lib.WritePages(kMarkerPage, desk.Settings.SystemMarker) != 0) {
        return Fail(desk, "Не удалось создать карту инициализации. ");
    }
    return ticket.Succeed(kCardMade);
}

}  // namespace tessel
