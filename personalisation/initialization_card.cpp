#include "card/prepare_card.h"
#include "personalisation/card_layout.h"
#include "personalisation/desk_report.h"
#include "personalisation/issue_ticket.h"
#include "personalisation/operations.h"

namespace tessel {

// Writes the marker and nothing else: no key, no AUTH0, whatever the card held.
Outcome MakeInitializationCard(const CardDesk& desk) {
    if (PrepareCard(desk.Lib, desk.Panel) != kCardReady) return Outcome::Failure;
    IssueTicket ticket(desk, {"make", "initialization", {}, {}, {}});
    if (ticket.Refused()) return Outcome::Failure;
    ticket.Writing();
    if (desk.Lib.WritePages(kMarkerPage, desk.Settings.SystemMarker) != 0) {
        return Fail(desk, "Не удалось создать карту инициализации. ");
    }
    return ticket.Succeed("Ok.");
}

}  // namespace tessel
