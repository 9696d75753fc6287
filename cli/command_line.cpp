/*
 * Turns tessel-cli's arguments into CliOptions or into an exit status. ParseCommandLine declares
 * the options with CLI11, parses, and answers help and version itself. It then checks what CLI11
 * cannot: the command word, the register action and its argument count, the format name, the card
 * number or next, the count against the number, and options given empty. Each refusal goes through
 * UsageError, which writes one line to stderr and returns no options with the usage status.
 * Messages repeat a wrong argument only when it looks like an option name, since a stray word may
 * be part of a key.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <ostream>
#include <utility>

#include "personalisation/card_layout.h"
#include "personalisation/printable_text.h"
#include "tessel_version.h"

namespace tessel {

namespace {

// Command words for parsing and for CommandName; a command not in this table is refused by the
// parser and named "?".
constexpr std::array<std::pair<std::string_view, CliCommand>, 9> kCommands = {{
    {"init", CliCommand::Init},
    {"programming", CliCommand::Programming},
    {"system", CliCommand::System},
    {"working", CliCommand::Working},
    {"identify", CliCommand::Identify},
    {"load", CliCommand::Load},
    {"remove", CliCommand::Remove},
    {"register", CliCommand::Register},
    {"inspect", CliCommand::Inspect},
}};

constexpr std::array<std::pair<std::string_view, RegisterCommand>, 3> kRegisterActions = {{
    {"export", RegisterCommand::Export},
    {"list", RegisterCommand::List},
    {"release", RegisterCommand::Release},
}};

// Largest card number; --count may go one past it, to 65536, so that numbers 0 to 65535 fit in one
// batch.
constexpr int kLargestNumber = 65535;

constexpr const char* kDescription =
    "Personalises MIFARE Ultralight C cards of the access-control system through\n"
    "the desktop card reader: the seven buttons of the Tessel window, one per run.";

constexpr const char* kFooter = R"(Commands:
  init         make an initialization card
  programming  make a programming card (--key, --format)
  system       make a system card (--key)
  working      make a working card (--key, --facility, --number, --count)
  identify     read the card and say which kind it is; a working card prints
               "Рабочая карта F.N" (facility code and card number)
  load         load the settings from a programming card; prints the message,
               then key=<32 hex digits> and format=<format>
  remove       remove the card from the system (back to the factory state;
               --key is the application key of system and working cards)
  inspect      read what can be read of the card without writing: chip, UID,
               kind, which key opens it (never a key byte), AUTH0 and AUTH1,
               lock bits, counter, OTP page; one item a line
  register export          print the issuance register as CSV
  register list            print the issuance register for a person, newest first
  register release F.N     free card number N of facility code F (a lost card)

Formats:
  DS1990A, Wiegand-26, Wiegand-34, Wiegand-37, Wiegand-40, Wiegand-42,
  Wiegand-58 (in any case; another text is a usage error)

Reader:
  Without --port the reader is searched for as the window does: the ports of
  the settings file, else the serial devices present. With --port only that
  device is tried (at 115200, 57600, 38400, 19200 and 9600 baud).

Settings:
  --config names the installation settings file; without it the per-user file
  is used when it exists ($XDG_CONFIG_HOME/tessel/tessel.ini or
  ~/.config/tessel/tessel.ini; %APPDATA%\Tessel\tessel.ini on Windows), else
  the built-in values. --key defaults to the installation's DefaultKey.

Issuance register:
  --register names the register over the settings file's Register: an SQLite
  file, or a postgresql:// URI shared by several stations. With one, every
  card made or removed is recorded, a number a card still holds is refused
  ("Номер уже выдан", exit 1), and "--number next" takes the number after the
  highest one held for the facility code. A register that cannot be reached
  refuses the operation before the card is touched (exit 2).

Keys:
  Arguments are visible to other users of the machine (ps, /proc). Give
  "--key -" to read the key text from the first line of standard input.
  No key is ever printed, except by "load", whose job is to show it.

Output:
  stdout: the operator's message of the outcome, one line. With --trace the
  reader's link texts and the exchange trace (key bytes shown as **) go to
  stderr; without it stderr carries errors only.
  --json: one JSON object on stdout in place of the message lines, with
  "outcome" (success or failure), "message", "exit" and the command's data
  (README.md lists the fields); --count gives one object with a "cards" array.

Several working cards (--count N):
  Issues N cards numbered --number, --number + 1, ... After each card it waits
  until that card has left the reader and another card lies there, printing
  "card I of N: Рабочая карта F.N" per card. It stops at the first failure
  (exit 1) and says which numbers were issued. Ctrl-C stops it cleanly once
  the card in hand is finished (exit 130); a second Ctrl-C ends it at once.

Exit status:
  0  the operation succeeded
  1  the operation failed: no card, not an Ultralight C, key refused by the
     card, failed read or write, input refused (key text, facility code)
  2  usage error, an unreadable or malformed settings file, or a register
     that cannot be reached or written
  3  no reader found
  130  --count stopped by Ctrl-C)";

// Strict decimal: no sign, no base prefixes, no blanks; nullopt when not a number in range.
[[nodiscard]] std::optional<int> DecimalInRange(std::string_view text, int low, int high) {
    if (text.empty()) return std::nullopt;
    int value = 0;
    const char* end = text.data() + text.size();
    // from_chars accepts no plus sign or leading blanks but does accept a minus, so "-0" would
    // parse to an in-range 0; the front check refuses it, and "12x" is refused because it stops
    // short of the end.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || ptr != end || text.front() == '-' || value < low || value > high)
        return std::nullopt;
    return value;
}

// An argument shaped like an option name ("--bogus", "-x"): safe to name, unlike a stray word
// that may be part of a key typed with a blank in it (hex: it has digits; names here have none).
[[nodiscard]] bool LooksLikeOptionName(std::string_view text) {
    // Only the part before = is judged: "--port=COM3" counts as "--port".
    text = text.substr(0, text.find('='));
    // It must be 2 to 32 characters long and start with a dash, and a bare "--" does not count.
    if (text.size() < 2 || text.size() > 32 || text[0] != '-' || text == "--") return false;
    const std::string_view name = text.substr(text[1] == '-' ? 2 : 1);
    // After one or two dashes the name must start with a letter and hold only letters, dashes and
    // underscores, so "-1f" and "--a1" are not repeated.
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (const char c : name)
        if (!std::isalpha(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

// CLI11's own text for an unexpected argument repeats it; only an option name is repeated
// here. Other texts are CLI11's own, about options it knows; they pass through PrintableText
// all the same, in case one quotes an argument.
[[nodiscard]] std::string UsageMessage(const CLI::App& app, const CLI::ParseError& error) {
    // Only an ExtrasError is reworded: the first leftover starting with a dash decides the
    // message, and a leftover with no dash is treated as a stray word and never echoed.
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        for (const std::string& extra : app.remaining()) {
            if (extra.size() > 1 && extra[0] == '-') {
                if (LooksLikeOptionName(extra))
                    return "unknown option " + extra.substr(0, extra.find('='));
                return "unknown option (not repeated here)";
            }
        }
        return "unexpected argument (one command, options before or after it)";
    }
    return PrintableText(error.what());
}

// The format names as listed in --help, any case; the exact name, or nullopt.
[[nodiscard]] std::optional<std::string> KnownFormat(std::string_view text) {
    // A name that matches in everything but case is returned in the list's own spelling; a length
    // mismatch is skipped at once.
    for (const std::string_view name : kOutputFormatNames) {
        if (name.size() != text.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(name[i])) ==
                   std::tolower(static_cast<unsigned char>(text[i]));
        if (same) return std::string(name);
    }
    return std::nullopt;
}

// Writes the message and a help hint; empty options with the usage status tell the caller to stop.
[[nodiscard]] ParsedCommandLine UsageError(std::ostream& err, std::string_view message) {
    err << "tessel-cli: " << message << "\nRun 'tessel-cli --help' for usage.\n";
    return {std::nullopt, kExitUsage};
}

}  // namespace

// Reverse lookup in the table; a value not found gives "?".
std::string_view RegisterActionName(RegisterCommand action) {
    for (const auto& [name, value] : kRegisterActions)
        if (value == action) return name;
    return "?";
}

std::string_view CommandName(CliCommand command) {
    for (const auto& [name, value] : kCommands)
        if (value == command) return name;
    return "?";
}

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& err) {
    CLI::App app(kDescription, "tessel-cli");
    app.footer(kFooter);
    app.get_formatter()->column_width(22);

    CliOptions options;
    std::string command;
    // Number and count are read as text so that "next" and out-of-range values reach the checks
    // below; number defaults to "0".
    std::string number = "0";
    std::string count;
    // These are copied into options only when given, so an option given empty can be told apart
    // from one not given.
    std::string port, config, key, registerTarget;
    std::vector<std::string> arguments;
    auto* portOption =
        app.add_option("--port", port, "the reader's serial device: /dev/ttyUSB0, a pty, COM3")
            ->type_name("DEVICE");
    auto* configOption =
        app.add_option("--config", config, "installation settings file")->type_name("FILE");
    auto* keyOption =
        app.add_option("--key", key, "application key, 32 hex digits; - reads it from stdin")
            ->type_name("TEXT");
    app.add_option("--format", options.Format, "door readers' output format (default Wiegand-26)")
        ->type_name("TEXT");
    app.add_option("--facility", options.Facility,
                   "facility code, 0 to 281474976710655 (default 0)")
        ->type_name("TEXT");
    app.add_option("--number", number, "card number, 0 to 65535 (default 0), or next")
        ->type_name("N");
    auto* registerOption =
        app.add_option("--register", registerTarget, "issuance register: file or postgresql:// URI")
            ->type_name("TARGET");
    auto* countOption =
        app.add_option("--count", count, "working: issue N cards with consecutive numbers")
            ->type_name("N");
    app.add_flag("--trace", options.Trace, "link texts and exchange trace to stderr");
    app.set_version_flag("--version", std::string(TESSEL_VERSION), "print the version and exit");
    app.add_flag("--json", options.Json, "one JSON object on stdout in place of the messages");
    // Required, so CLI11 raises a parse error when no command word is present.
    app.add_option(
           "command", command,
           "init | programming | system | working | identify | load | remove | register | inspect")
        ->required()
        ->type_name("COMMAND");
    // Later positional words collect here; only the register command accepts any.
    app.add_option("arguments", arguments, "register: export | list | release F.N")->type_name("");

    try {
        // Help and version arrive as exceptions and end with success on stdout; any other parse
        // error becomes a usage message.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return {std::nullopt, kExitSuccess};
    } catch (const CLI::CallForVersion&) {
        out << TESSEL_VERSION << '\n';
        return {std::nullopt, kExitSuccess};
    } catch (const CLI::ParseError& error) {
        return UsageError(err, UsageMessage(app, error));
    }

    bool known = false;
    // The loop does not break, but the words are distinct, so at most one matches.
    for (const auto& [name, value] : kCommands) {
        if (command == name) {
            options.Command = value;
            known = true;
        }
    }
    if (!known)
        return UsageError(err,
                          "unknown command; expected init, programming, system, working, "
                          "identify, load, remove, register or inspect");
    if (options.Command == CliCommand::Register) {
        // A view of the argument itself: a ternary with "" would make it view a temporary copy.
        const std::string_view action =
            arguments.empty() ? std::string_view{} : std::string_view{arguments[0]};
        const auto named = std::find_if(std::begin(kRegisterActions), std::end(kRegisterActions),
                                        [action](const auto& a) { return a.first == action; });
        // "release" takes F.N as a second word; "export" and "list" take none.
        const size_t wanted = action == "release" ? 2 : 1;
        if (named == std::end(kRegisterActions) || arguments.size() != wanted)
            return UsageError(err, "register needs export, list or release F.N");
        options.RegisterAction = named->second;
        // F.N is kept as text and is not checked here.
        if (wanted == 2) options.ReleaseNumber = arguments[1];
    } else if (!arguments.empty()) {
        return UsageError(err, "unexpected argument (one command, options before or after it)");
    }

    // A misspelt format would make a programming card with format bytes of zero.
    const std::optional<std::string> format = KnownFormat(options.Format);
    if (!format)
        return UsageError(err,
                          "--format must be one of DS1990A, Wiegand-26, Wiegand-34, Wiegand-37, "
                          "Wiegand-40, Wiegand-42, Wiegand-58");
    options.Format = *format;

    // "next" belongs only to working and leaves Number at 0, to be replaced by RunCli from the
    // register.
    if (number == "next") {
        if (options.Command != CliCommand::Working)
            return UsageError(err, "--number next belongs to the working command");
        options.NextNumber = true;
    } else {
        const std::optional<int> parsedNumber = DecimalInRange(number, 0, kLargestNumber);
        if (!parsedNumber)
            return UsageError(err, "--number must be a whole number from 0 to 65535, or next");
        options.Number = *parsedNumber;
    }

    if (countOption->count() > 0) {
        if (options.Command != CliCommand::Working)
            return UsageError(err, "--count belongs to the working command");
        const std::optional<int> parsedCount = DecimalInRange(count, 1, kLargestNumber + 1);
        if (!parsedCount) return UsageError(err, "--count must be a whole number from 1 to 65536");
        // The numbers must not run past the largest card number: the last ones would repeat it.
        if (options.Number + *parsedCount - 1 > kLargestNumber)
            return UsageError(err, "--number plus --count runs past card number 65535");
        options.Count = *parsedCount;
    }
    if (portOption->count() > 0) {
        // "--port=" or an empty argument is refused rather than searched as an empty device name.
        if (port.empty()) return UsageError(err, "--port needs a device");
        options.Port = port;
    }
    if (configOption->count() > 0) {
        if (config.empty()) return UsageError(err, "--config needs a file");
        options.ConfigFile = config;
    }
    // The key text passes unchecked here; "-" is taken up later by RunCli.
    if (keyOption->count() > 0) options.Key = std::move(key);
    if (registerOption->count() > 0) {
        if (registerTarget.empty()) return UsageError(err, "--register needs a file or a URI");
        options.Register = std::move(registerTarget);
    }
    return {std::move(options), kExitSuccess};
}

}  // namespace tessel
