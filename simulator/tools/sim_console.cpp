/*
 * Interprets console commands that make simulated cards and move them on and off a
 * SimulatedReader. Each card made gets an entry in cards_ with its number, kind and UID text. Its
 * object lives in the entry's Body, or inside the reader while it lies there, with onReader_
 * naming its entry. Laying a card first takes the current one back into its entry. Before each
 * command, NoticeLifted checks whether a scheduled lift emptied the reader and moves that card
 * back too.
 */
#include "simulator/tools/sim_console.h"

#include <charconv>
#include <cstdio>
#include <ostream>
#include <sstream>

#include "personalisation/card_layout.h"
#include "simulator/simulated_card.h"

namespace tessel::sim {

namespace {

constexpr std::string_view kHelp =
    "commands:\n"
    "  lay ulc      lay a new, empty Ultralight C on the reader\n"
    "  lay classic  lay a new MIFARE Classic card on the reader\n"
    "  lay ev1      lay a new Ultralight EV1 on the reader\n"
    "  lay N        lay card N (made earlier) back on the reader\n"
    "  take         take the card off the reader\n"
    "  lift N       lift the card off the reader right after its next N page writes\n"
    "  cards        list the cards made so far\n"
    "  dump         the 48 pages of the card on the reader (key bytes masked)\n"
    "  help         this text\n"
    "  quit         stop serving\n"
    "A card laid on the reader takes the one lying there off first.\n";

// Uppercase hex with single spaces between bytes, e.g. {0x04, 0xAB} gives "04 AB". An empty range
// gives an empty string.
[[nodiscard]] std::string HexBytes(const uint8_t* bytes, size_t length) {
    std::string text;
    char digits[4];
    for (size_t i = 0; i < length; ++i) {
        // digits holds a space, two hex digits and the terminator.
        std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += digits;
    }
    return text;
}

// The identity the card gives when selected: the answer's bytes after the two leading ones
// and the SAK.
[[nodiscard]] std::string UidText(SimulatedCard& card) {
    // Selecting ends any authentication on the card. An answer of three bytes or fewer gives "?".
    const std::vector<uint8_t> answer = card.SelectAnswer();
    if (answer.size() <= 3) return "?";
    return HexBytes(answer.data() + 3, answer.size() - 3);
}

// Pages 21-24 carry the application key's page image inside a programming record.
constexpr int kRecordKeyPage = kProgrammingRecordPage + ProgrammingRecord::kKeyImageByte / 4;

// Key bytes never reach the screen: the card's own key and the one a programming card holds.
[[nodiscard]] bool Masked(int page) {
    // Masks every page from kKeyPage up and the four record key pages.
    return page >= kKeyPage || (page >= kRecordKeyPage && page < kRecordKeyPage + 4);
}

// What a page holds: the chip's own pages, and the places of the access-control system.
[[nodiscard]] std::string_view PageRole(int page) {
    // The record key range is tested before the programming-record range, so any page in both gets
    // the more specific label.
    if (page < 2) return "UID";
    if (page == 2) return "UID, lock bytes";
    if (page == 3) return "OTP";
    if (page >= kMarkerPage && page < kMarkerPage + 4) return "system marker";
    if (page >= kRecordKeyPage && page < kRecordKeyPage + 4)
        return "programming record: application key (masked)";
    if (page >= kProgrammingRecordPage && page < kProgrammingRecordPage + 12)
        return "programming record";
    if (page >= kWorkingRecordPage && page < kWorkingRecordPage + 4) return "working record";
    if (page == 40) return "lock bytes";
    if (page == 41) return "counter";
    if (page == kAuth0Page) return "AUTH0";
    if (page == kAuth0Page + 1) return "AUTH1";
    if (page >= kKeyPage) return "key (masked)";
    return "";
}

// Splits off the next word, separated by spaces, tabs or carriage returns, and advances rest past
// it. At the end it returns an empty view and empties rest. E.g. "  lay 3" gives "lay" and leaves
// " 3".
[[nodiscard]] std::string_view Word(std::string_view& rest) {
    const size_t start = rest.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    const size_t end = rest.find_first_of(" \t\r");
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return word;
}

}  // namespace

SimConsole::SimConsole(SimulatedReader& reader, std::ostream& out) : reader_(reader), out_(out) {}

SimConsole::~SimConsole() = default;

bool SimConsole::Execute(std::string_view line) {
    std::string_view rest = line;
    const std::string_view command = Word(rest);
    const std::string_view argument = Word(rest);
    // A blank line does nothing. Only quit and exit return false, which ends the session.
    if (command.empty()) return true;
    if (command == "quit" || command == "exit") {
        out_ << "bye" << std::endl;
        return false;
    }
    // Runs before every other command, so take, dump and cards see the reader's real state after a
    // lift.
    NoticeLifted();
    // lay with no argument falls through to the unknown-command message.
    if (command == "lay" && !argument.empty()) {
        Lay(argument);
    } else if (command == "take") {
        Take(false);
    } else if (command == "lift") {
        Lift(argument);
    } else if (command == "cards") {
        List();
    } else if (command == "dump") {
        Dump();
    } else if (command == "help") {
        Help();
    } else {
        out_ << "unknown command '" << command << "'; try help\n";
    }
    out_ << std::flush;
    return true;
}

void SimConsole::Lay(std::string_view what) {
    if (what == "ulc" || what == "classic" || what == "ev1") {
        LayNew(what);
        return;
    }
    int id = 0;
    const auto [ptr, ec] = std::from_chars(what.data(), what.data() + what.size(), id);
    // Only a whole decimal number is accepted; "3x" or an out-of-range value finds no card.
    Card* card = (ec == std::errc{} && ptr == what.data() + what.size()) ? Find(id) : nullptr;
    if (card == nullptr) {
        out_ << "no card '" << what << "': lay ulc, classic, ev1 or the number of a card\n";
        return;
    }
    if (onReader_ == card->Id) {
        out_ << "card " << card->Id << " already lies on the reader\n";
        return;
    }
    LayOnReader(*card);
}

void SimConsole::LayNew(std::string_view kind) {
    const int id = nextId_++;
    Card card{id, {}, {}, nullptr};
    // The last two UID bytes are the card number's high and low bytes, e.g. card 258 gets 01 02.
    if (kind == "ulc") {
        // A UID of its own for every card, so that a reader can tell one card from the next.
        card.Body = std::make_unique<UltralightC>(std::array<uint8_t, 7>{
            0x04, 0x54, 0x53, 0x4C, 0x00, static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)});
        card.Kind = "Ultralight C";
    } else if (kind == "classic") {
        card.Body = MakeClassicCard();
        card.Kind = "MIFARE Classic";
    } else {
        card.Body = MakeUltralightEv1();
        card.Kind = "Ultralight EV1";
    }
    // The UID text is taken while Body still owns the card, before it moves to the reader.
    card.Uid = UidText(*card.Body);
    cards_.push_back(std::move(card));
    LayOnReader(cards_.back());
}

void SimConsole::LayOnReader(Card& card) {
    // The present card goes back into its own entry first. This entry's Body is then moved out and
    // stays empty while the card lies on the reader.
    Take(true);
    reader_.LayCard(std::move(card.Body));
    onReader_ = card.Id;
    out_ << "card " << card.Id << " on the reader: " << card.Kind << ", UID " << card.Uid << '\n';
}

void SimConsole::Take(bool quiet) {
    Card* card = onReader_ ? Find(*onReader_) : nullptr;
    if (card == nullptr) {
        if (!quiet) out_ << "no card on the reader\n";
        return;
    }
    // A lifted card comes back through TakeCard too. If the reader holds neither a card nor a
    // lifted one, Body becomes null.
    card->Body = reader_.TakeCard();
    onReader_.reset();
    if (!quiet) out_ << "card " << card->Id << " taken off the reader\n";
}

void SimConsole::Lift(std::string_view count) {
    int writes = 0;
    const auto [ptr, ec] = std::from_chars(count.data(), count.data() + count.size(), writes);
    // Zero, negative numbers and anything but a whole number are refused.
    if (ec != std::errc{} || ptr != count.data() + count.size() || writes < 1) {
        out_ << "lift how many page writes from now? lift 1, lift 2, ...\n";
        return;
    }
    if (!onReader_) {
        out_ << "no card on the reader\n";
        return;
    }
    // The lift happens later inside the reader, and NoticeLifted reports it at the next command.
    reader_.TakeCardAfterWrites(writes);
    out_ << "card " << *onReader_ << " will be lifted off right after page write " << writes
         << " from now\n";
}

void SimConsole::NoticeLifted() {
    // The console still records a card on the reader but the slot is empty, so a scheduled lift
    // has happened and Take fetches the lifted card back into its entry.
    if (!onReader_ || reader_.HasCard()) return;
    const int id = *onReader_;
    Take(true);
    out_ << "card " << id << " was lifted off the reader\n";
}

void SimConsole::List() {
    if (cards_.empty()) out_ << "no cards yet\n";
    for (const Card& card : cards_) {
        out_ << card.Id << ": " << card.Kind << ", UID " << card.Uid;
        if (onReader_ == card.Id) out_ << " (on the reader)";
        out_ << '\n';
    }
}

void SimConsole::Dump() {
    Card* card = onReader_ ? Find(*onReader_) : nullptr;
    if (card == nullptr) {
        out_ << "no card on the reader\n";
        return;
    }
    std::ostringstream pages;
    bool shown = false;
    // Pages are gathered into a string and printed after WithCard returns, so the line naming the
    // card comes before them.
    reader_.WithCard([&](SimulatedCard* body) {
        // Only an Ultralight C has pages to show; any other kind leaves shown false.
        const auto* ultralight = dynamic_cast<const UltralightC*>(body);
        if (ultralight == nullptr) return;
        shown = true;
        for (int page = 0; page < static_cast<int>(UltralightC::kPages); ++page) {
            char head[16];
            std::snprintf(head, sizeof head, "%2d (%02X): ", page, page);
            pages << head;
            // Masked pages are never read, so key bytes are not even copied.
            if (Masked(page)) {
                pages << "** ** ** **";
            } else {
                const std::array<uint8_t, 4> bytes = ultralight->Page(static_cast<uint8_t>(page));
                pages << HexBytes(bytes.data(), bytes.size());
            }
            const std::string_view role = PageRole(page);
            if (!role.empty()) pages << "  " << role;
            pages << '\n';
        }
    });
    if (!shown) {
        out_ << "card " << card->Id << " is a " << card->Kind << ": no pages to show\n";
        return;
    }
    out_ << "card " << card->Id << ": " << card->Kind << ", UID " << card->Uid << '\n'
         << pages.str();
}

void SimConsole::Help() { out_ << kHelp; }

// Linear search by number; returns null when no card has that number.
SimConsole::Card* SimConsole::Find(int id) {
    for (Card& card : cards_)
        if (card.Id == id) return &card;
    return nullptr;
}

}  // namespace tessel::sim
