/*
 * Gives the card operations an OperatorPanel made of plain public fields. The getters return the
 * fields, and the setters for key, facility and card number write back into them. ShowOutcome
 * keeps only the latest text in LastMessage, so a failing run can print it. The colour and card
 * notes are dropped.
 */
#pragma once

#include <string>
#include <string_view>

#include "personalisation/operator_panel.h"

namespace tessel::bench {

// The operator's fields as plain values, as an operator would have filled them in; keeps the
// last message shown.
class BenchPanel final : public OperatorPanel {
  public:
    std::string Key = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
    std::string Format = "Wiegand-26";
    std::string Facility = "123456";
    int Number = 1;
    std::string LastMessage;

    void ShowOutcome(std::string_view text, LabelColour) override { LastMessage = text; }
    void ShowCardNote(std::string_view) override {}
    std::string KeyText() const override { return Key; }
    void SetKeyText(std::string_view text) override { Key = text; }
    std::string FormatText() const override { return Format; }
    // Ignores the chosen index, so FormatText keeps returning Format whatever is selected.
    void SelectFormat(int) override {}
    std::string FacilityText() const override { return Facility; }
    void SetFacilityText(std::string_view text) override { Facility = text; }
    int CardNumber() const override { return Number; }
    void SetCardNumber(int value) override { Number = value; }
    // Always reports number incrementing as switched on.
    bool IncrementNumber() const override { return true; }
};

}  // namespace tessel::bench
