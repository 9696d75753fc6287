/*
 * Issues a run of working cards, one number per card. Between cards it waits for a card whose
 * identity differs from the last one made. Each pass sets the panel number, clears the previous
 * outcome and runs the working-card operation. The batch ends at the first failure, interrupt,
 * missing reader or unconvertible facility text, with a stderr line saying which numbers were
 * issued. With JSON, per-card entries accumulate and finish prints one object holding them;
 * otherwise each card gets a progress line.
 */
#include "cli/working_batch.h"

#include <ostream>
#include <string>

#include "cli/exit_status.h"
#include "cli/json_report.h"
#include "cli/next_card.h"
#include "personalisation/integer_text.h"

namespace tessel {

namespace {

// The text identification shows for a working card, which the operator checks cards by.
constexpr std::string_view kWorkingCardText = "Рабочая карта ";

[[nodiscard]] std::string IssuedNumbers(int first, int issued) {
    // For example, first 100 with 3 issued gives "issued numbers 100 to 102".
    if (issued == 0) return "no card was issued";
    if (issued == 1) return "issued number " + std::to_string(first);
    return "issued numbers " + std::to_string(first) + " to " + std::to_string(first + issued - 1);
}

}  // namespace

int IssueWorkingCards(CliSession& session, int first, int count, bool json) {
    CliEnvironment& env = session.Env;

    // With --json: the cards so far, and the one object that ends the batch.
    nlohmann::json cards = nlohmann::json::array();
    const auto finish = [&](bool success, std::string_view message, int status) {
        if (!json) return status;
        nlohmann::json object = OutcomeObject(CliCommand::Working, success, message, status);
        object["count"] = count;
        object["cards"] = cards;
        PrintJson(env.Out, object);
        return status;
    };
    const auto card = [&](bool success, int number) {
        nlohmann::json entry = OutcomeObject(CliCommand::Working, success, session.Panel.Message(),
                                             success ? 0 : kExitFailure);
        // Command and exit are erased from each entry, since the final object gives them once;
        // kind is erased after AddCommandData runs.
        entry.erase("command");
        entry.erase("exit");
        entry["number"] = number;
        AddCommandData(entry, CliCommand::Working, success, session.Panel, env.Lib.Card);
        entry.erase("kind");
        cards.push_back(std::move(entry));
    };

    // Set only after a successful card; the first card skips the wait, so the initial empty value
    // is never compared.
    CardUid last;
    for (int i = 0; i < count; ++i) {
        std::string summary;
        const auto stopped = [&](std::string_view why) {
            summary = std::string(why) + " at card " + std::to_string(i + 1) + " of " +
                      std::to_string(count) + ": " + IssuedNumbers(first, i);
            env.Err << "tessel-cli: " << summary << '\n' << std::flush;
        };
        if (i > 0) {
            switch (WaitForNextCard(env.Lib, session.View, env.PollClock, last, env.Interrupted)) {
                case NextCard::Laid:
                    break;
                case NextCard::Interrupted:
                    stopped("interrupted");
                    return finish(false, summary, HeldStop(env));
                case NextCard::ReaderMissing:
                    stopped("no reader found");
                    return finish(false, summary, kExitNoReader);
            }
        }

        const int number = first + i;
        session.Panel.SetCardNumber(number);
        // Clearing the previous card's outcome keeps Message() to this card alone.
        session.Panel.ForgetOutcome();
        Outcome outcome = Outcome::Failure;
        try {
            outcome = MakeWorkingCard(session.Desk);
        } catch (const ConversionError&) {
            env.Err << kFacilityNotANumber;
            stopped("stopped");
            // The facility text did not convert, so the batch ends with the message from that
            // error line.
            return finish(false, MessageOfErrorLine(kFacilityNotANumber), kExitFailure);
        }

        if (outcome != Outcome::Success) {
            if (json)
                card(false, number);
            else
                env.Out << "card " << i + 1 << " of " << count << ": " << session.Panel.Message()
                        << '\n'
                        << std::flush;
            const int status = FailureStatus(session);
            stopped(status == kExitNoReader ? "no reader found" : "stopped");
            return finish(false, session.Panel.Message(), status);
        }
        // Recorded before any output, so that the next wait ignores this same card if it is left
        // on the reader.
        last = UidOf(env.Lib.Card);
        if (json) {
            card(true, number);
            continue;
        }
        // The operation took the text, so it converts; this is the value it wrote.
        const int64_t facility = StrToInt64(session.Panel.FacilityText());
        env.Out << "card " << i + 1 << " of " << count << ": " << kWorkingCardText << facility
                << '.' << number << '\n'
                << std::flush;
    }
    // Every card is made; a stop asked for during the last one still tells the caller, as the
    // exit status of a single card does.
    return finish(true, session.Panel.Message(), HeldStop(env));
}

}  // namespace tessel
