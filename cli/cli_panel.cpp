/*
 * Keeps the command-line panel's fields in memory, along with its last outcome for printing, and
 * wipes the key text when it is replaced or the panel ends.
 */
#include "cli/cli_panel.h"

#include <algorithm>
#include <iterator>
#include <ostream>

#include "card/secure_wipe.h"
#include "personalisation/card_layout.h"
#include "personalisation/key_text.h"

namespace tessel {

CliPanel::CliPanel(std::ostream& notes) : notes_(notes) {}

CliPanel::~CliPanel() { SecureWipe(key_.data(), key_.size()); }

void CliPanel::SetKeyText(std::string_view text) {
    // Wipes the old key's bytes before assign overwrites or reallocates the buffer, so they do not
    // linger in memory.
    SecureWipe(key_.data(), key_.size());
    key_.assign(text);
}

void CliPanel::SelectFormat(int index) {
    // An index outside the format list leaves the format as it was.
    if (index >= 0 && index < static_cast<int>(std::size(kOutputFormatNames)))
        format_ = kOutputFormatNames[index];
}

// Out-of-range numbers are clamped rather than refused: 70000 becomes 65535, and -3 becomes 0.
void CliPanel::SetCardNumber(int value) { number_ = std::clamp(value, 0, 65535); }

void CliPanel::ShowOutcome(std::string_view text, LabelColour colour) {
    message_ = text;
    if (colour != LabelColour::Unchanged) colour_ = colour;
}

void CliPanel::ShowCardNote(std::string_view text) {
    notes_ << "tessel-cli: " << TrimTrailingBlanks(text) << '\n' << std::flush;
}

std::string CliPanel::Message() const { return std::string(TrimTrailingBlanks(message_)); }

void CliPanel::ForgetOutcome() { message_.clear(); }

std::string_view TrimTrailingBlanks(std::string_view text) {
    const size_t end = text.find_last_not_of(" \t");
    // Empty text, or text of blanks only, gives an empty view.
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

}  // namespace tessel
