/*
 * Supplies the register of an installation that keeps none: one static instance, built on first
 * call, is shared by every CardDesk that takes the default.
 */
#include "personalisation/issue_register.h"

namespace tessel {

namespace {

class NoIssueRegister final : public IssueRegister {
  public:
    IssueAnswer Begin(const IssueEntry&) override { return IssueAnswer::Recorded; }
    void Finish(IssueEnd, const CardState&) override {}
    bool Keeps() const override { return false; }
};

}  // namespace

IssueRegister& NoRegister() {
    static NoIssueRegister none;
    return none;
}

}  // namespace tessel
