#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "card/random_source.h"
#include "card/status_label.h"
#include "reader/link_view.h"

namespace tessel::test {

// Hands out the challenges it was given, in order; fails when told to or when it runs out.
class FixedRandom final : public RandomSource {
  public:
    void Add(const std::vector<uint8_t>& bytes) { queue_.push_back(bytes); }
    bool Fill(uint8_t* out, size_t length) override {
        ++calls_;
        if (queue_.empty() || queue_.front().size() != length) return false;
        std::memcpy(out, queue_.front().data(), length);
        queue_.pop_front();
        return true;
    }
    [[nodiscard]] int Calls() const { return calls_; }

  private:
    std::deque<std::vector<uint8_t>> queue_;
    int calls_ = 0;
};

// What the operator would have seen, one entry per call: "note: <text>" or
// "outcome: <text> | <colour>".
class RecordingLabel final : public StatusLabel {
  public:
    void ShowOutcome(std::string_view text, LabelColour colour) override {
        const char* name = colour == LabelColour::Red          ? "Red"
                           : colour == LabelColour::MoneyGreen ? "MoneyGreen"
                                                               : "Unchanged";
        shown.push_back("outcome: " + std::string(text) + "| " + name);
    }
    void ShowCardNote(std::string_view text) override {
        shown.push_back("note: " + std::string(text));
    }
    std::vector<std::string> shown;
};

class RecordingView final : public LinkView {
  public:
    void ShowLinkStatus(std::string_view text) override { status.emplace_back(text); }
    void AddTraceLine(std::string_view line) override { trace.emplace_back(line); }
    std::vector<std::string> status;
    std::vector<std::string> trace;
};

}  // namespace tessel::test
