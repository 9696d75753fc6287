#pragma once

#include "personalisation/desk_report.h"
#include "personalisation/issue_register.h"
#include "personalisation/operations.h"

namespace tessel {

inline constexpr std::string_view kNumberHeld = "Номер уже выдан ";
inline constexpr std::string_view kRegisterUnavailable = "Журнал недоступен ";

// One operation's entry in the issuance register, from before its first write to its end:
// whatever path the operation leaves by, the register hears how it ended.
class IssueTicket {
  public:
    IssueTicket(const CardDesk& desk, const IssueEntry& entry)
        : desk_(desk), answer_(desk.Register.Begin(entry)) {}
    ~IssueTicket() {
        if (answer_ != IssueAnswer::Recorded) return;
        desk_.Register.Finish(end_     ? *end_
                              : wrote_ ? IssueEnd::Failed
                                       : IssueEnd::Untouched,
                              desk_.Lib.Card);
    }
    IssueTicket(const IssueTicket&) = delete;
    IssueTicket& operator=(const IssueTicket&) = delete;

    // The register's refusal, shown to the operator; false when the operation may go ahead.
    [[nodiscard]] bool Refused() const {
        if (answer_ == IssueAnswer::NumberHeld) (void)Fail(desk_, kNumberHeld);
        if (answer_ == IssueAnswer::Unavailable) (void)Fail(desk_, kRegisterUnavailable);
        return answer_ != IssueAnswer::Recorded;
    }
    // From here on a failure may leave something on the card.
    void Writing() { wrote_ = true; }
    [[nodiscard]] Outcome Succeed(std::string_view text, IssueEnd end = IssueEnd::Made) {
        end_ = end;
        return tessel::Succeed(desk_, text);
    }

  private:
    const CardDesk& desk_;
    IssueAnswer answer_;
    bool wrote_ = false;
    std::optional<IssueEnd> end_;
};

}  // namespace tessel
