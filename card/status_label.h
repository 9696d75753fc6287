#pragma once

#include <string_view>

namespace tessel {

enum class LabelColour { Unchanged, Red, MoneyGreen };

// Where card operations report to the operator.
class StatusLabel {
  public:
    virtual ~StatusLabel() = default;
    // The status-label convention: the text, then the colour (unless Unchanged), then the
    // clearing timer started (a running timer is not restarted).
    virtual void ShowOutcome(std::string_view text, LabelColour colour) = 0;
    // The note in the second status-bar panel; nothing clears it.
    virtual void ShowCardNote(std::string_view text) = 0;
};

}  // namespace tessel
