#include "card/prepare_card.h"
#include "personalisation/card_key_identity.h"
#include "personalisation/card_layout.h"
#include "personalisation/desk_report.h"
#include "personalisation/issue_ticket.h"
#include "personalisation/key_text.h"
#include "personalisation/operations.h"

namespace tessel {

namespace {

constexpr std::string_view kEraseFailed = "Ошибка стирания! ";
constexpr std::string_view kKeyResetFailed = "Ошибка!Не удалось поменять ключ ";
constexpr std::string_view kUnprotectFailed = "Ошибка!Не удалось снять защиту ";

enum class Classified { Unusable, None, Initialization, Programming, System, Working };

// Identification's tests in identification's order, so a card is removed as the kind it was
// shown as; a working card is taken without reading its record. A card of a system kind is
// left authenticated with the key it accepted, ready for the writes.
Classified Classify(const CardDesk& desk) {
    TVexaLib& lib = desk.Lib;
    uint8_t pages[16];
    if (PrepareCard(lib, desk.Panel) != kCardReady) return Classified::Unusable;
    if (lib.ReadPages(kMarkerPage, pages) == 0 && IsMarker(pages, desk.Settings.SystemMarker) &&
        lib.ReadPages(kWorkingRecordPage, pages) == 0) {
        return Classified::Initialization;
    }
    if (PrepareCard(lib, desk.Panel) != kCardReady) return Classified::Unusable;
    if (lib.AuthenticateCard(desk.Settings.SystemKey) == 0) return Classified::Programming;
    if (PrepareCard(lib, desk.Panel) != kCardReady) return Classified::Unusable;
    KeyBuffer applicationKey;
    (void)HexTextToBytes(desk.Panel.KeyText(), applicationKey.Bytes);
    if (lib.AuthenticateCard(applicationKey.Bytes) != 0) return Classified::None;
    if (lib.ReadPages(kMarkerPage, pages) == 0 && IsMarker(pages, desk.Settings.SystemMarker)) {
        return Classified::System;
    }
    return Classified::Working;
}

// A card no whole key of the system opens may be one that a make or a removal left part way:
// its key a mix of the factory key with the SystemKey or the given key, or the factory key
// back under an AUTH0 that still protects. A mix settles the kind its whole key would; the
// card stays authenticated for the writes. A card with the factory key and nothing protected
// is an empty card, refused as before.
Classified ClassifyInterrupted(const CardDesk& desk) {
    TVexaLib& lib = desk.Lib;
    CardKeyIdentity found;
    KeyBuffer applicationKey;
    (void)HexTextToBytes(desk.Panel.KeyText(), applicationKey.Bytes);
    const bool mixed = OpenWithSystemMix(lib, desk.Settings.SystemKey, applicationKey.Bytes, found);
    if (mixed && found.Key == KeyName::SystemKey) return Classified::Programming;
    if (!mixed &&
        !(ReselectCard(lib) && lib.AuthenticateCard(kFactoryKey) == 0 && CardIsProtected(lib))) {
        return Classified::None;
    }
    uint8_t pages[16];
    if (lib.ReadPages(kMarkerPage, pages) == 0 && IsMarker(pages, desk.Settings.SystemMarker)) {
        return Classified::System;
    }
    return Classified::Working;
}

// Data pages first, then the key, then AUTH0: the card stays protected until its secrets
// are gone.
Outcome RemoveProgrammingCard(const CardDesk& desk) {
    TVexaLib& lib = desk.Lib;
    IssueTicket ticket(desk, {"remove", "programming", {}, {}, {}});
    if (ticket.Refused()) return Outcome::Failure;
    ticket.Writing();
    for (int i = 0; i < 3; ++i) {
        const auto page = static_cast<uint8_t>(kProgrammingRecordPage + 4 * i);
        if (lib.WritePages(page, kZeroBlock) != 0) return Fail(desk, kEraseFailed);
    }
    if (lib.WritePages(kKeyPage, kFactoryKeyPageImage) != 0) {
        return Fail(desk, "Ошибка!Не карта программирования ", LabelColour::Unchanged);
    }
    if (lib.WritePage(kAuth0Page, kAuth0OpenPage) != 0) return Fail(desk, kUnprotectFailed);
    return ticket.Succeed("Карта программирования удалена! OK", IssueEnd::Removed);
}

// The key of an initialization card is left as found.
Outcome RemoveInitializationCard(const CardDesk& desk) {
    TVexaLib& lib = desk.Lib;
    IssueTicket ticket(desk, {"remove", "initialization", {}, {}, {}});
    if (ticket.Refused()) return Outcome::Failure;
    ticket.Writing();
    if (lib.WritePages(kMarkerPage, kZeroBlock) != 0) {
        return Fail(desk, "Ошибка!Не карта инициализации ");
    }
    if (lib.WritePage(kAuth0Page, kAuth0OpenPage) != 0) return Fail(desk, kUnprotectFailed);
    return ticket.Succeed("Карта инициализации удалена !OK ", IssueEnd::Removed);
}

// With a register, the record is read first so that the card's number is freed.
Outcome RemoveWorkingCard(const CardDesk& desk) {
    TVexaLib& lib = desk.Lib;
    IssueEntry entry{"remove", "working", {}, {}, {}};
    uint8_t pages[16];
    if (desk.Register.Keeps() && lib.ReadPages(kWorkingRecordPage, pages) == 0) {
        const WorkingRecord record = WorkingRecord::Decode(pages);
        entry.Facility = record.FacilityCode;
        entry.Number = record.CardNumber;
    }
    IssueTicket ticket(desk, entry);
    if (ticket.Refused()) return Outcome::Failure;
    ticket.Writing();
    if (lib.WritePages(kWorkingRecordPage, kZeroBlock) != 0) return Fail(desk, kEraseFailed);
    if (lib.WritePages(kKeyPage, kFactoryKeyPageImage) != 0) {
        return Fail(desk, kKeyResetFailed, LabelColour::Unchanged);
    }
    if (lib.WritePage(kAuth0Page, kAuth0OpenPage) != 0) return Fail(desk, kUnprotectFailed);
    return ticket.Succeed("Рабочая карта удалена! ", IssueEnd::Removed);
}

// The marker goes last: a run that stops before it leaves a card that the next run finds as
// an initialization card and finishes.
Outcome RemoveSystemCard(const CardDesk& desk) {
    TVexaLib& lib = desk.Lib;
    IssueTicket ticket(desk, {"remove", "system", {}, {}, {}});
    if (ticket.Refused()) return Outcome::Failure;
    ticket.Writing();
    if (lib.WritePages(kWorkingRecordPage, kZeroBlock) != 0) return Fail(desk, kEraseFailed);
    if (lib.WritePages(kKeyPage, kFactoryKeyPageImage) != 0) {
        return Fail(desk, kKeyResetFailed, LabelColour::Unchanged);
    }
    if (lib.WritePage(kAuth0Page, kAuth0OpenPage) != 0) return Fail(desk, kUnprotectFailed);
    if (lib.WritePages(kMarkerPage, kZeroBlock) != 0) return Fail(desk, "Ошибка!");
    if (lib.WritePage(kAuth0Page, kAuth0OpenPage) != 0) return Fail(desk, kUnprotectFailed);
    return ticket.Succeed("Системная карта  удалена !OK ", IssueEnd::Removed);
}

}  // namespace

// Returns a card of the system to the state the chip maker delivers it in. A card that passes
// none of the tests is not written at all.
Outcome RemoveCard(const CardDesk& desk) {
    Classified kind = Classify(desk);
    if (kind == Classified::None) kind = ClassifyInterrupted(desk);
    switch (kind) {
        case Classified::Unusable:
            return Outcome::Failure;
        case Classified::None:
            return Fail(desk, kEraseFailed);
        case Classified::Initialization:
            return RemoveInitializationCard(desk);
        case Classified::Programming:
            return RemoveProgrammingCard(desk);
        case Classified::System:
            return RemoveSystemCard(desk);
        case Classified::Working:
            return RemoveWorkingCard(desk);
    }
    return Outcome::Failure;
}

}  // namespace tessel
