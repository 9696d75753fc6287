#pragma once

#include <string>
#include <string_view>

#include "card/status_label.h"

namespace tessel {

// What the card operations read from and write to the operator's front end: the window's
// controls, or the command-line tool's arguments and stdout.
class OperatorPanel : public StatusLabel {
  public:
    // ComboBox2: the application key as hex text.
    [[nodiscard]] virtual std::string KeyText() const = 0;
    virtual void SetKeyText(std::string_view text) = 0;
    // ComboBox3: the output-format text, and selecting one of its seven items by index.
    [[nodiscard]] virtual std::string FormatText() const = 0;
    virtual void SelectFormat(int index) = 0;
    // Edit4: the facility code as decimal text.
    [[nodiscard]] virtual std::string FacilityText() const = 0;
    virtual void SetFacilityText(std::string_view text) = 0;
    // CSpinEdit1: the card number, kept within 0 to 65535.
    [[nodiscard]] virtual int CardNumber() const = 0;
    virtual void SetCardNumber(int value) = 0;
    // CheckBox1: whether making a working card advances the card number.
    [[nodiscard]] virtual bool IncrementNumber() const = 0;
};

}  // namespace tessel
