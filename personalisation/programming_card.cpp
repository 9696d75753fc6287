#include "card/prepare_card.h"
#include "personalisation/card_layout.h"
#include "personalisation/desk_report.h"
#include "personalisation/issue_ticket.h"
#include "personalisation/key_text.h"
#include "personalisation/operations.h"

namespace tessel {

// Only a wholly unprotected card that is not an initialization card is taken. The card is
// never authenticated: every write, the key included, relies on AUTH0 being 0x30.
Outcome MakeProgrammingCard(const CardDesk& desk) {
    TVexaLib& lib = desk.Lib;
    if (PrepareCard(lib, desk.Panel) != kCardReady) return Outcome::Failure;

    // Page 4 is read twice by the established exchange order; only the second read counts.
    (void)lib.CheckedRead(kMarkerPage);
    uint8_t pages[16];
    if (lib.ReadPages(kMarkerPage, pages) != 0) return Fail(desk, kNoAccess);
    // Not made, but the operator put the right kind of card down: hence green.
    if (IsMarker(pages, desk.Settings.SystemMarker)) {
        return Fail(desk, kInitializationCardFound, LabelColour::MoneyGreen);
    }
    if (lib.ReadPages(kAuth0Page, pages) != 0) return Fail(desk, "Нет доступа к карте_2 ");
    if (pages[0] != kAuth0Open) return Fail(desk, "Нет доступа к карте_3");

    const OutputFormatBytes format = LookUpOutputFormat(desk.Panel.FormatText());
    KeyBuffer applicationKey;
    if (!ApplicationKeyFromText(desk.Panel.KeyText(), applicationKey.Bytes)) {
        return Fail(desk, kKeyLengthWrong);
    }

    IssueTicket ticket(desk, {"make", "programming", {}, {}, desk.Panel.FormatText()});
    if (ticket.Refused()) return Outcome::Failure;
    ticket.Writing();
    ProgrammingRecord record = ProgrammingRecord::Build(format, applicationKey.Bytes);
    static constexpr std::string_view kBlockFailed[3] = {
        "Не удалось создать карту программирования_st1.",
        "Не удалось создать карту программирования_st2.",
        "Не удалось создать карту программирования_st3.",
    };
    KeyBuffer block;
    for (int i = 0; i < 3; ++i) {
        record.CopyBlock(i, block.Bytes);
        const auto page = static_cast<uint8_t>(kProgrammingRecordPage + 4 * i);
        if (lib.WritePages(page, block.Bytes) != 0) return Fail(desk, kBlockFailed[i]);
    }

    KeyBuffer image;
    KeyPageImage(desk.Settings.SystemKey, image.Bytes);
    if (lib.WritePages(kKeyPage, image.Bytes) != 0) {
        return Fail(desk, "Не удалось создать карту программирования_k. ", LabelColour::Unchanged);
    }
    if (lib.WritePage(kAuth0Page, kAuth0ProtectedPage) != 0) {
        return Fail(desk, "Не удалось защитить карту программирования ");
    }
    return ticket.Succeed("Карта программирования создана ");
}

}  // namespace tessel
