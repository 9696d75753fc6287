#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reader/link_view.h"

namespace tessel::test {

// Keeps every status text and trace line the link reports, in order.
class RecordingView final : public LinkView {
  public:
    void ShowLinkStatus(std::string_view text) override { Statuses.emplace_back(text); }
    void AddTraceLine(std::string_view line) override { Trace.emplace_back(line); }
    void Clear() {
        Statuses.clear();
        Trace.clear();
    }

    std::vector<std::string> Statuses;
    std::vector<std::string> Trace;
};

}  // namespace tessel::test
