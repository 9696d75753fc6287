#pragma once

#include <string_view>

namespace tessel {

// Where the reader link reports: the status text (panel 0 of the window's status bar) and
// the exchange trace (the hidden memo, or stderr in the command-line tool).
class LinkView {
  public:
    virtual ~LinkView() = default;
    // Shown at once: the search blocks the caller, so the view repaints before returning.
    virtual void ShowLinkStatus(std::string_view text) = 0;
    virtual void AddTraceLine(std::string_view line) = 0;
};

}  // namespace tessel
