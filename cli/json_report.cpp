/*
 * Builds the --json report of one run. OutcomeObject gives the command, the outcome, the message
 * and the exit status. AddCommandData or AddInspection then adds what the run produced, taken from
 * the panel, the card state or an inspection. RegisterRowObject turns an issuance-register row
 * into an object, and PrintJson writes the finished object as a single line.
 */
#include "cli/json_report.h"

#include <algorithm>
#include <charconv>
#include <ostream>

#include "personalisation/card_decoding.h"
#include "personalisation/card_layout.h"
#include "personalisation/integer_text.h"

namespace tessel {

namespace {

using nlohmann::json;

std::string UidOf(const CardState& card) {
    // Caps the length at the array's size, so a UidLength larger than the buffer never reads past
    // it.
    return HexText(card.Uid, std::min<size_t>(card.UidLength, sizeof card.Uid));
}

// The kind a card-making command makes.
std::string_view KindMade(CliCommand command) {
    switch (command) {
        case CliCommand::Init:
            return "initialization";
        case CliCommand::Programming:
            return "programming";
        case CliCommand::System:
            return "system";
        case CliCommand::Working:
            return "working";
        default:
            break;
    }
    // Identify, Load, Remove, Register and Inspect make no card; the empty view tells
    // AddCommandData to add no kind.
    return {};
}

template <typename T, typename Describe>
json Item(const std::optional<T>& value, Describe describe) {
    // A missing item becomes JSON null instead of being left out, so the inspection object always
    // has these keys.
    if (!value) return nullptr;
    return describe(*value);
}

std::string Hex4(const std::array<uint8_t, 4>& bytes) { return HexText(bytes.data(), 4); }

json KeyObject(const CardKeyIdentity& key) {
    json object = {{"key", CardKeyToken(key)}, {"key_text", CardKeyText(key)}};
    // A mixed key adds a key_mix object: the factory key first, then the card's key and the pages
    // NewKeyPages gives for it.
    if (key.Mixed()) {
        object["key_mix"] = {{"first", KeyToken(KeyName::Factory)},
                             {"second", KeyToken(key.Key)},
                             {"second_pages", NewKeyPages(key)}};
    }
    return object;
}

}  // namespace

json OutcomeObject(CliCommand command, bool success, std::string_view message, int exit) {
    return {{"command", CommandName(command)},
            {"outcome", success ? "success" : "failure"},
            {"message", message},
            {"exit", exit}};
}

void AddCommandData(json& object, CliCommand command, bool success, const CliPanel& panel,
                    const CardState& card) {
    // The uid is added for every command, success or failure, as long as a card was selected and
    // its length is known.
    if (card.Selected != 0 && card.UidLength > 0) object["uid"] = UidOf(card);
    if (command == CliCommand::Identify) {
        // The kind is read back from the panel's message; a message that names no kind leaves
        // "kind" unset.
        const NamedKind kind = KindOfIdentification(panel.Message());
        if (!kind.Token.empty()) object["kind"] = kind.Token;
        if (kind.Token == "working") {
            // Identification filled these from the card's record.
            object["facility"] = StrToInt64(panel.FacilityText());
            object["number"] = panel.CardNumber();
        }
        return;
    }
    // A failed load or card-making command reports only the outcome fields and the uid.
    if (!success) return;
    if (command == CliCommand::Load) {
        // Showing the loaded key is what this command is for.
        object["key"] = panel.KeyText();
        object["format"] = panel.FormatText();
        return;
    }
    const std::string_view made = KindMade(command);
    // Commands with no kind made, such as Remove, add nothing more.
    if (made.empty()) return;
    object["kind"] = made;
    if (command == CliCommand::Working) {
        // The operation took the text, so it converts; this is the value it wrote.
        object["facility"] = StrToInt64(panel.FacilityText());
        object["number"] = panel.CardNumber();
    }
    if (command == CliCommand::Programming) object["format"] = panel.FormatText();
}

void AddInspection(json& object, const CardInspection& inspection) {
    object["chip"] = inspection.Chip;
    object["uid"] = inspection.Uid;
    object["kind"] = inspection.KindToken;
    object["kind_text"] = inspection.Kind;
    // A chip that is not Ultralight C gets only chip, uid, kind and kind_text.
    if (!inspection.UltralightC) return;
    if (inspection.Facility) object["facility"] = *inspection.Facility;
    if (inspection.Number) object["number"] = *inspection.Number;
    if (inspection.Format) object["format"] = *inspection.Format;
    // update merges key, key_text and key_mix into the top level of the object.
    object.update(KeyObject(inspection.Key));

    const ChipDecoding& chip = inspection.Pages;
    // The text of auth0 also depends on auth1, so this lambda captures chip.
    object["auth0"] = Item(chip.Auth0, [&](uint8_t v) {
        return json{{"value", v}, {"text", Auth0Text(v, chip.Auth1)}};
    });
    object["auth1"] = Item(chip.Auth1, [](uint8_t v) {
        return json{{"value", v}, {"text", Auth1Text(v)}};
    });
    object["lock"] = Item(chip.Lock, [](const LockBits& lock) {
        return json{{"value", Hex4(lock.Bytes)},
                    {"read_only_pages", lock.ReadOnlyPages},
                    {"fixed_pages", lock.FixedPages},
                    {"text", LockText(lock)}};
    });
    object["counter"] = Item(chip.Counter, [](uint16_t v) {
        return json{{"value", v}, {"text", CounterText(v)}};
    });
    object["otp"] = Item(chip.Otp, [](const std::array<uint8_t, 4>& otp) {
        return json{{"value", Hex4(otp)}, {"text", OtpText(otp)}};
    });
}

json RegisterRowObject(const RegisterRow& row) {
    const auto whole = [](const std::string& text) -> json {
        uint64_t value = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, value);
        // Example: "42" gives 42, while "", "-1", "4 2", "12a" or a value too large for uint64_t
        // gives null, because from_chars fails or stops before the end.
        if (text.empty() || ec != std::errc{} || ptr != end) return nullptr;
        return value;
    };
    return {{"time", row.Time},
            {"station", row.Station},
            {"user", row.User},
            {"operation", row.Operation},
            {"kind", row.Kind},
            {"uid", row.Uid},
            {"facility", whole(row.Facility)},
            {"number", whole(row.Number)},
            {"format", row.Format},
            {"outcome", row.Outcome}};
}

std::string_view MessageOfErrorLine(std::string_view line) {
    constexpr std::string_view kPrefix = "tessel-cli: ";
    // Example: "tessel-cli: no reader\n" becomes "no reader"; a line without the prefix keeps its
    // whole text, and every trailing newline is removed.
    if (line.substr(0, kPrefix.size()) == kPrefix) line.remove_prefix(kPrefix.size());
    while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    return line;
}

// dump(-1) writes the object compactly on one line; ensure_ascii=false leaves UTF-8 text
// unescaped, and replace puts U+FFFD in place of invalid bytes instead of throwing.
void PrintJson(std::ostream& out, const json& object) {
    // Texts from outside (a key or facility text) may not be UTF-8; they must not end the run.
    out << object.dump(-1, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
}

}  // namespace tessel
