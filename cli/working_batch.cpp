#include "cli/working_batch.h"

#include <ostream>
#include <string>

#include "cli/exit_status.h"
#include "cli/next_card.h"
#include "personalisation/integer_text.h"

namespace tessel {

namespace {

// The text identification shows for a working card, which the operator checks cards by.
constexpr std::string_view kWorkingCardText = "Рабочая карта ";

[[nodiscard]] std::string IssuedNumbers(int first, int issued) {
    if (issued == 0) return "no card was issued";
    if (issued == 1) return "issued number " + std::to_string(first);
    return "issued numbers " + std::to_string(first) + " to " + std::to_string(first + issued - 1);
}

}  // namespace

int IssueWorkingCards(CliSession& session, int first, int count) {
    CliEnvironment& env = session.Env;
    const auto held = [&env] {
        return env.Interrupted != nullptr ? InterruptedStatus(*env.Interrupted) : 0;
    };

    CardUid last;
    for (int i = 0; i < count; ++i) {
        const auto stopped = [&](std::string_view why) {
            env.Err << "tessel-cli: " << why << " at card " << i + 1 << " of " << count << ": "
                    << IssuedNumbers(first, i) << '\n'
                    << std::flush;
        };
        if (i > 0) {
            switch (WaitForNextCard(env.Lib, session.View, env.PollClock, last, env.Interrupted)) {
                case NextCard::Laid:
                    break;
                case NextCard::Interrupted:
                    stopped("interrupted");
                    return held();
                case NextCard::ReaderMissing:
                    stopped("no reader found");
                    return kExitNoReader;
            }
        }

        const int number = first + i;
        session.Panel.SetCardNumber(number);
        session.Panel.ForgetOutcome();
        Outcome outcome = Outcome::Failure;
        try {
            outcome = MakeWorkingCard(session.Desk);
        } catch (const ConversionError&) {
            env.Err << kFacilityNotANumber;
            stopped("stopped");
            return kExitFailure;
        }

        if (outcome != Outcome::Success) {
            env.Out << "card " << i + 1 << " of " << count << ": " << session.Panel.Message()
                    << '\n'
                    << std::flush;
            const int status = FailureStatus(session);
            stopped(status == kExitNoReader ? "no reader found" : "stopped");
            return status;
        }
        last = UidOf(env.Lib.Card);
        // The operation took the text, so it converts; this is the value it wrote.
        const int64_t facility = StrToInt64(session.Panel.FacilityText());
        env.Out << "card " << i + 1 << " of " << count << ": " << kWorkingCardText << facility
                << '.' << number << '\n'
                << std::flush;
    }
    return kExitSuccess;
}

}  // namespace tessel
