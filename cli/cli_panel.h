#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "personalisation/operator_panel.h"

namespace tessel {

// The operator panel of the command-line tool: the fields live in memory, filled from the
// arguments; the status label keeps its last message for the tool to print.
class CliPanel final : public OperatorPanel {
  public:
    // Card notes ("no card") go to `notes` as they happen.
    explicit CliPanel(std::ostream& notes);
    ~CliPanel() override;
    CliPanel(const CliPanel&) = delete;
    CliPanel& operator=(const CliPanel&) = delete;

    [[nodiscard]] std::string KeyText() const override { return key_; }
    void SetKeyText(std::string_view text) override;
    [[nodiscard]] std::string FormatText() const override { return format_; }
    void SelectFormat(int index) override;
    void SetFormatText(std::string_view text) { format_ = text; }
    [[nodiscard]] std::string FacilityText() const override { return facility_; }
    void SetFacilityText(std::string_view text) override { facility_ = text; }
    [[nodiscard]] int CardNumber() const override { return number_; }
    void SetCardNumber(int value) override;
    [[nodiscard]] bool IncrementNumber() const override { return false; }

    void ShowOutcome(std::string_view text, LabelColour colour) override;
    void ShowCardNote(std::string_view text) override;

    // The last message shown, trailing blanks removed; empty when none since ForgetOutcome.
    [[nodiscard]] std::string Message() const;
    [[nodiscard]] LabelColour Colour() const { return colour_; }
    void ForgetOutcome();

  private:
    std::ostream& notes_;
    std::string key_;
    std::string format_ = "Wiegand-26";
    std::string facility_ = "0";
    int number_ = 0;
    std::string message_;
    LabelColour colour_ = LabelColour::Unchanged;
};

// `text` without the blanks at its end.
[[nodiscard]] std::string_view TrimTrailingBlanks(std::string_view text);

}  // namespace tessel
