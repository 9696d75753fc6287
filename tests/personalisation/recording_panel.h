/*
 * A panel for tests. Its getters return public fields that the test sets beforehand. Its setters
 * update those fields and append one text entry each to Events, so a test can compare the whole
 * sequence of panel changes against strings built with Shown.
 */
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "personalisation/card_layout.h"
#include "personalisation/operator_panel.h"

namespace tessel::test {

// The operator's controls as plain fields, and everything the operations did to them in
// order: "outcome: <text> | <colour>", "note: <text>", "facility: <text>", "number: <n>",
// "key: <text>", "format: <index>".
class RecordingPanel final : public OperatorPanel {
  public:
    std::string Key;
    std::string Format = "Wiegand-26";
    std::string Facility = "0";
    int Number = 0;
    bool Increment = false;
    std::vector<std::string> Events;

    // Any colour other than Red or MoneyGreen is recorded as "Unchanged".
    void ShowOutcome(std::string_view text, LabelColour colour) override {
        const char* name = colour == LabelColour::Red          ? "Red"
                           : colour == LabelColour::MoneyGreen ? "MoneyGreen"
                                                               : "Unchanged";
        Events.push_back("outcome: " + std::string(text) + " | " + name);
    }
    void ShowCardNote(std::string_view text) override {
        Events.push_back("note: " + std::string(text));
    }
    std::string KeyText() const override { return Key; }
    void SetKeyText(std::string_view text) override {
        Key = text;
        Events.push_back("key: " + Key);
    }
    std::string FormatText() const override { return Format; }
    void SelectFormat(int index) override {
        // Format takes the list name, so a later FormatText call sees the selected item.
        Format = kOutputFormatNames[index];
        Events.push_back("format: " + std::to_string(index));
    }
    std::string FacilityText() const override { return Facility; }
    void SetFacilityText(std::string_view text) override {
        Facility = text;
        Events.push_back("facility: " + Facility);
    }
    int CardNumber() const override { return Number; }
    void SetCardNumber(int value) override {
        // The clamped value is what gets recorded, so a number outside 0-65535 shows up in Events
        // as 0 or 65535.
        Number = std::clamp(value, 0, 65535);
        Events.push_back("number: " + std::to_string(Number));
    }
    bool IncrementNumber() const override { return Increment; }

    // The status-label entries only.
    [[nodiscard]] std::vector<std::string> Outcomes() const {
        std::vector<std::string> shown;
        for (const auto& e : Events) {
            // rfind starting at 0 can only match at position 0, so this is a prefix test.
            if (e.rfind("outcome: ", 0) == 0) shown.push_back(e);
        }
        return shown;
    }
};

// Builds exactly the entry ShowOutcome records, so expectations compare as plain strings.
inline std::string Shown(std::string_view text, std::string_view colour) {
    return "outcome: " + std::string(text) + " | " + std::string(colour);
}

}  // namespace tessel::test
