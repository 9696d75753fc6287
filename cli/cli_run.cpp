/*
 * Carries one tessel-cli run from its arguments to its exit status. RunCli parses the command
 * line, loads the settings and opens the issuance register. It settles register commands and the
 * next card number before any reader is touched. It then fills a CliPanel with key, format,
 * facility and number, looks for the reader with a probe command, and hands a CliSession to
 * RunOnce or, with --count, to the batch. FormGuard keeps the reader link's Form on the run's view
 * only while RunCli lasts, and a held stop request overrides the other exit statuses.
 */
#include "cli/cli_run.h"

#include <ostream>

#include "card/secure_wipe.h"
#include "cli/cli_link_view.h"
#include "cli/cli_panel.h"
#include "cli/cli_session.h"
#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/json_report.h"
#include "cli/register_commands.h"
#include "cli/working_batch.h"
#include "personalisation/examine_card.h"
#include "personalisation/installation.h"
#include "personalisation/integer_text.h"
#include "personalisation/issue_ticket.h"
#include "personalisation/key_text.h"
#include "personalisation/operations.h"
#include "personalisation/printable_text.h"
#include "register/open_register.h"

namespace tessel {

namespace {

// The reader command the window also sends first: it runs the search and greets the reader.
constexpr uint8_t kProbeCommand = 0x00;

using Operation = Outcome (*)(const CardDesk&);

[[nodiscard]] Operation OperationOf(CliCommand command) {
    switch (command) {
        case CliCommand::Init:
            return MakeInitializationCard;
        case CliCommand::Programming:
            return MakeProgrammingCard;
        case CliCommand::System:
            return MakeSystemCard;
        case CliCommand::Working:
            return MakeWorkingCard;
        case CliCommand::Identify:
            return IdentifyCard;
        case CliCommand::Load:
            return LoadProgrammingSettings;
        case CliCommand::Remove:
            return RemoveCard;
        case CliCommand::Register:
            break;
        case CliCommand::Inspect:
            break;  // runs apart: it reports more than a message
    }
    // RunCli returns for Register before RunOnce is reached, and RunOnce calls InspectCard itself,
    // so neither command reaches this fallback to IdentifyCard from them.
    return IdentifyCard;
}

// The link must not keep pointing at a view that ends with the run.
class FormGuard {
  public:
    // Saves the link's current view, installs the run's view, and the destructor puts the saved
    // one back; declared after the view in RunCli, the guard is destroyed first, so the link does
    // not outlive the view while still pointing at it.
    FormGuard(TVexaLib& lib, LinkView& view) : lib_(lib), previous_(lib.Form) { lib.Form = &view; }
    ~FormGuard() { lib_.Form = previous_; }
    FormGuard(const FormGuard&) = delete;
    FormGuard& operator=(const FormGuard&) = delete;

  private:
    TVexaLib& lib_;
    LinkView* previous_;
};

// The search's link texts do not say why a port that is there did not open: one line each.
void ReportNoReader(CliEnvironment& env, const CliOptions& options) {
    env.Err << "tessel-cli: no reader found";
    if (options.Port) env.Err << " at " << PrintableText(*options.Port);
    env.Err << '\n';
    // Each refused port's reason goes through PrintableText, since port names come from the
    // settings file or the arguments.
    for (const std::string& refusal : env.Lib.PortRefusals())
        env.Err << "tessel-cli: " << PrintableText(refusal) << '\n';
}

// A run that ends before any card was touched: the reason on stderr, and with --json also as
// the object's message.
[[nodiscard]] int EndEarly(CliEnvironment& env, const CliOptions& options, std::string_view why,
                           int status) {
    env.Err << "tessel-cli: " << why << '\n';
    if (options.Json) PrintJson(env.Out, OutcomeObject(options.Command, false, why, status));
    return status;
}

void PrintText(const CliSession& session, const CliOptions& options, bool success,
               const CardInspection& inspection) {
    std::ostream& out = session.Env.Out;
    // A successful inspect prints its decoded lines instead of the panel message; a failed inspect
    // falls through to the message.
    if (options.Command == CliCommand::Inspect && success) {
        for (const DecodedLine& line : InspectionLines(inspection))
            out << line.Name << ": " << line.Text << '\n';
        return;
    }
    const std::string message = session.Panel.Message();
    if (!message.empty()) out << message << '\n';
    if (success && options.Command == CliCommand::Load) {
        // Showing the loaded key is what this command is for.
        out << "key=" << session.Panel.KeyText() << '\n'
            << "format=" << session.Panel.FormatText() << '\n';
    }
}

// The operation's message comes out as usual; a stop request that came meanwhile then decides
// the exit status.
[[nodiscard]] int RunOnce(CliSession& session, const CliOptions& options) {
    CliEnvironment& env = session.Env;
    Outcome outcome = Outcome::Failure;
    CardInspection inspection;
    try {
        // A ConversionError from the operation ends the run with the fixed facility message and
        // the failure status, without echoing the text.
        outcome = options.Command == CliCommand::Inspect
                      ? InspectCard(session.Desk, inspection)
                      : OperationOf(options.Command)(session.Desk);
    } catch (const ConversionError&) {
        return EndEarly(env, options, MessageOfErrorLine(kFacilityNotANumber), kExitFailure);
    }
    const bool success = outcome == Outcome::Success;
    // The card is done; its row could not be finished, so the register says "unfinished".
    const bool unrecorded =
        success && session.Register != nullptr && !session.Register->Problem().empty();
    // Three cases: a card that is done but unrecorded gives the usage status, a success gives
    // success, and a failure asks FailureStatus, which may point to a missing reader or register.
    const int finished = unrecorded ? kExitUsage : success ? kExitSuccess : FailureStatus(session);
    const int stop = HeldStop(env);
    // A stop request held during the operation replaces the exit status but not the message
    // printed below.
    const int status = stop != 0 ? stop : finished;
    if (options.Json) {
        // The object's outcome follows the finished status, so an unrecorded card reports failure
        // while its exit field carries the usage or stop status.
        nlohmann::json object = OutcomeObject(options.Command, finished == kExitSuccess,
                                              session.Panel.Message(), status);
        // Command data is added for every operation but inspect, even on failure; inspection data
        // is added only on success.
        if (options.Command != CliCommand::Inspect)
            AddCommandData(object, options.Command, success, session.Panel, env.Lib.Card);
        else if (success)
            AddInspection(object, inspection);
        PrintJson(env.Out, object);
    } else {
        PrintText(session, options, finished == kExitSuccess, inspection);
    }
    // Flushed before the stderr reports below, so the result reaches stdout first.
    env.Out << std::flush;
    if (unrecorded) ReportRegisterUnavailable(*session.Register, env.Err);
    // The no-reader status comes only from FailureStatus after the search ended without a reader;
    // the ports' refusals then follow.
    if (finished == kExitNoReader) ReportNoReader(env, options);
    return status;
}

}  // namespace

// Checks in order: no reader after the search, then a register problem, reported here before the
// usage status is returned, then the plain failure status.
int FailureStatus(const CliSession& session) {
    if (ReaderMissing(session.Env.Lib, session.View)) return kExitNoReader;
    if (session.Register != nullptr && !session.Register->Problem().empty()) {
        ReportRegisterUnavailable(*session.Register, session.Env.Err);
        return kExitUsage;
    }
    return kExitFailure;
}

int RunCli(int argc, const char* const* argv, CliEnvironment& env) {
    ParsedCommandLine parsed = ParseCommandLine(argc, argv, env.Out, env.Err);
    // Help and version come back with success and no options; a parse error comes back with the
    // usage status after its message.
    if (!parsed.Options) return parsed.ExitCode;
    const CliOptions& options = *parsed.Options;

    const SettingsResult settings = LoadInstallationOrDefault(options.ConfigFile.value_or(""));
    // Without --config an empty file name is passed, and a settings error ends the run with the
    // usage status before anything else happens.
    if (!settings.Settings) return EndEarly(env, options, settings.Error, kExitUsage);
    if (!settings.Warning.empty()) env.Err << "tessel-cli: warning: " << settings.Warning << '\n';

    // --register takes precedence over the settings file's Register; an empty target leaves the
    // run without a register.
    const std::string registerTarget = options.Register.value_or(settings.Settings->Register);
    std::unique_ptr<DatabaseRegister> issued;
    if (!registerTarget.empty()) issued = OpenRegister(registerTarget);
    // Register commands need no reader, key or panel, so they run and return before any of those
    // are set up.
    if (options.Command == CliCommand::Register) {
        if (!issued) {
            return EndEarly(env, options,
                            "no register: give --register or set Register in the settings file",
                            kExitUsage);
        }
        return RunRegisterCommand(*issued, options, env.Out, env.Err);
    }

    int firstNumber = options.Number;
    if (options.NextNumber) {
        if (!issued) {
            return EndEarly(env, options, "--number next needs a register (--register or Register)",
                            kExitUsage);
        }
        int64_t facility = 0;
        try {
            facility = StrToInt64(options.Facility);
        } catch (const ConversionError&) {
            return EndEarly(env, options, MessageOfErrorLine(kFacilityNotANumber), kExitFailure);
        }
        // A negative facility code skips the register and starts at number 0; otherwise the
        // register proposes the number, or gives nothing when it cannot be used.
        const std::optional<int> next =
            facility < 0 ? 0 : issued->NextNumber(static_cast<uint64_t>(facility));
        if (!next) {
            ReportRegisterUnavailable(*issued, env.Err);
            if (options.Json) {
                PrintJson(env.Out,
                          OutcomeObject(options.Command, false,
                                        TrimTrailingBlanks(kRegisterUnavailable), kExitUsage));
            }
            return kExitUsage;
        }
        firstNumber = *next;
        // The batch must end at or below 65535: next 65530 with --count 10 ends at 65539 and is
        // refused, with the message naming 65529; without --count, one card is assumed.
        if (firstNumber + options.Count.value_or(1) - 1 > 65535) {
            return EndEarly(env, options,
                            "no free card number left after " + std::to_string(firstNumber - 1) +
                                " for this facility code",
                            kExitFailure);
        }
    }

    CliPanel panel(env.Err);
    // With --key - the first line of standard input is the key, and the line's own copy is wiped
    // once the panel holds the text.
    if (options.Key && *options.Key == "-") {
        KeyLine line = ReadKeyLine(env.In);
        if (line.Status != KeyLineStatus::Read)
            return EndEarly(env, options, KeyLineProblem(line.Status), kExitUsage);
        panel.SetKeyText(line.Text);
        SecureWipe(line.Text.data(), line.Text.size());
    } else if (options.Key) {
        panel.SetKeyText(*options.Key);
    } else {
        // Without --key, the installation's 16-byte DefaultKey becomes hex text for the panel, and
        // that temporary text is wiped afterwards.
        std::string text = BytesToHexText(settings.Settings->DefaultKey, 16);
        panel.SetKeyText(text);
        SecureWipe(text.data(), text.size());
    }
    panel.SetFormatText(options.Format);
    panel.SetFacilityText(options.Facility);
    panel.SetCardNumber(firstNumber);

    // Interrupts are caught before the search, so a stop during it is held and checked once the
    // search is over.
    if (env.CatchInterrupts) env.CatchInterrupts();
    // --port narrows the search to one device; otherwise the installation's list is used, and an
    // empty hook is skipped.
    if (options.Port) {
        if (env.UseOnlyPort) env.UseOnlyPort(*options.Port);
    } else if (env.UsePortList) {
        env.UsePortList(settings.Settings->Ports);
    }

    CliLinkView view(env.Err, options.Trace);
    FormGuard guard(env.Lib, view);
    (void)env.Lib.Execute(kProbeCommand, 0);
    if (ReaderMissing(env.Lib, view)) {
        ReportNoReader(env, options);
        if (options.Json) {
            const std::string why =
                "no reader found" + (options.Port ? " at " + PrintableText(*options.Port) : "");
            PrintJson(env.Out, OutcomeObject(options.Command, false, why, kExitNoReader));
        }
        return kExitNoReader;
    }
    // Asked to stop during the search: no card has been touched yet.
    if (const int stop = HeldStop(env); stop != 0) return stop;

    // Without a register the desk gets NoRegister in its place, so the desk holds a register
    // reference in every case.
    IssueRegister& issues = issued ? static_cast<IssueRegister&>(*issued) : NoRegister();
    CliSession session{env, panel, view, CardDesk{env.Lib, panel, *settings.Settings, issues},
                       issued.get()};
    // --count hands the whole batch to IssueWorkingCards, whose result is the run's exit status.
    if (options.Count) return IssueWorkingCards(session, firstNumber, *options.Count, options.Json);
    return RunOnce(session, options);
}

}  // namespace tessel
