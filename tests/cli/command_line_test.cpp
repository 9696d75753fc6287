/*
 * Checks how command-line arguments become CliOptions, or instead an exit code with messages,
 * without running any command. Parse puts the program name before the test's arguments and
 * captures both output streams. Each test can then check the parsed options, the exit code and the
 * exact text written. A usage error must leave Options empty, exit with the usage status, write a
 * message starting "tessel-cli: " to stderr and print nothing on stdout. Several tests check that
 * text typed by mistake, such as half a key or escape sequences, is never echoed back.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "tessel_version.h"

namespace tessel {
namespace {

// What ParseCommandLine returned, together with what it wrote to each stream.
struct Parsed {
    ParsedCommandLine Result;
    std::string Out;
    std::string Err;
};

Parsed Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "tessel-cli");
    std::vector<const char*> argv;
    // The pointers stay valid because args is not changed after this loop and outlives the call.
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    ParsedCommandLine result =
        ParseCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
    return {std::move(result), out.str(), err.str()};
}

TEST(CommandLine, DefaultsAreTheWindowsInitialFields) {
    // A command alone leaves every option at its default: Wiegand-26, facility "0", number 0, and
    // the optional fields unset.
    const Parsed p = Parse({"identify"});
    ASSERT_TRUE(p.Result.Options);
    const CliOptions& o = *p.Result.Options;
    EXPECT_EQ(o.Command, CliCommand::Identify);
    EXPECT_EQ(o.Format, "Wiegand-26");
    EXPECT_EQ(o.Facility, "0");
    EXPECT_EQ(o.Number, 0);
    EXPECT_FALSE(o.Key);
    EXPECT_FALSE(o.Port);
    EXPECT_FALSE(o.ConfigFile);
    EXPECT_FALSE(o.Count);
    EXPECT_FALSE(o.Trace);
}

TEST(CommandLine, EveryOptionReachesTheOptions) {
    const Parsed p =
        Parse({"--port", "/dev/pts/9", "--config", "site.ini", "--key", "-", "--format", "DS1990A",
               "--facility", "+12", "--number", "65533", "--count", "3", "--trace", "working"});
    // Each option, given once, must reach its own field.
    ASSERT_TRUE(p.Result.Options) << p.Err;
    const CliOptions& o = *p.Result.Options;
    EXPECT_EQ(o.Command, CliCommand::Working);
    EXPECT_EQ(o.Port, "/dev/pts/9");
    EXPECT_EQ(o.ConfigFile, "site.ini");
    EXPECT_EQ(o.Key, "-");
    EXPECT_EQ(o.Format, "DS1990A");
    EXPECT_EQ(o.Facility, "+12");  // judged by the operation, as the window's field is
    EXPECT_EQ(o.Number, 65533);
    EXPECT_EQ(o.Count, 3);
    EXPECT_TRUE(o.Trace);
}

TEST(CommandLine, EachCommandNameSelectsItsButton) {
    const std::pair<const char*, CliCommand> cases[] = {
        {"init", CliCommand::Init},         {"programming", CliCommand::Programming},
        {"system", CliCommand::System},     {"working", CliCommand::Working},
        {"identify", CliCommand::Identify}, {"load", CliCommand::Load},
        {"remove", CliCommand::Remove},
    };
    for (const auto& [name, command] : cases) {
        const Parsed p = Parse({name});
        ASSERT_TRUE(p.Result.Options) << name;
        EXPECT_EQ(p.Result.Options->Command, command) << name;
        // CommandName turns a command back into the same spelling the parser accepted.
        EXPECT_EQ(CommandName(command), name);
    }
}

TEST(CommandLine, UsageErrorsEndWithStatusTwo) {
    // Each list must be refused on its own; number 65534 with count 3 would need 65534, 65535 and
    // 65536, and the last is out of range.
    const std::vector<std::vector<std::string>> cases = {
        {},                                                // no command
        {"format"},                                        // no such command
        {"identify", "load"},                              // two commands
        {"--number", "65536", "working"},                  // above the spin edit's range
        {"--number", "-1", "working"},                     //
        {"--number", "0x10", "working"},                   // decimal only
        {"--number", "12 ", "working"},                    //
        {"--number", "", "working"},                       //
        {"--count", "0", "working"},                       //
        {"--count", "two", "working"},                     //
        {"--count", "2", "identify"},                      // working only
        {"--number", "65534", "--count", "3", "working"},  // would repeat 65535
        {"--port", "", "identify"},                        //
        {"--config", "", "identify"},                      //
        {"identify", "--key"},                             // option without its text
        {"--colour", "red", "identify"},                   // unknown option
        {"--number", "next", "identify"},                  // working only
        {"--number", "Next", "working"},                   //
        {"--register", "", "identify"},                    //
        {"register"},                                      // export, list or release F.N
        {"register", "drop"},                              //
        {"register", "release"},                           // F.N missing
        {"register", "list", "extra"},                     //
    };
    for (const auto& args : cases) {
        const Parsed p = Parse(args);
        std::string shown;
        // The joined arguments label a failing case.
        for (const auto& a : args) shown += a + ' ';
        EXPECT_FALSE(p.Result.Options) << shown;
        EXPECT_EQ(p.Result.ExitCode, kExitUsage) << shown;
        EXPECT_NE(p.Err.find("tessel-cli: "), std::string::npos) << shown;
        EXPECT_TRUE(p.Out.empty()) << shown;
    }
}

TEST(CommandLine, CountMayEndExactlyAtTheLargestNumber) {
    // 65533 with count 3 uses 65533, 65534 and 65535, ending exactly at the highest allowed
    // number.
    const Parsed p = Parse({"--number", "65533", "--count", "3", "working"});
    ASSERT_TRUE(p.Result.Options) << p.Err;
    EXPECT_EQ(p.Result.Options->Count, 3);
}

TEST(CommandLine, RegisterCommandsAndTheNextNumber) {
    // "--number next" is accepted here with --register and working, and sets NextNumber.
    const Parsed next = Parse({"--register", "site.db", "--number", "next", "working"});
    ASSERT_TRUE(next.Result.Options) << next.Err;
    EXPECT_TRUE(next.Result.Options->NextNumber);
    EXPECT_EQ(next.Result.Options->Register, "site.db");

    // "register release" keeps the F.N text as given.
    const Parsed release = Parse({"register", "release", "12.41"});
    ASSERT_TRUE(release.Result.Options) << release.Err;
    EXPECT_EQ(release.Result.Options->Command, CliCommand::Register);
    EXPECT_EQ(release.Result.Options->RegisterAction, RegisterCommand::Release);
    EXPECT_EQ(release.Result.Options->ReleaseNumber, "12.41");

    const Parsed exported = Parse({"register", "export"});
    ASSERT_TRUE(exported.Result.Options) << exported.Err;
    EXPECT_EQ(exported.Result.Options->RegisterAction, RegisterCommand::Export);
}

// A key typed with a blank in it splits into two arguments; the stray half must not be echoed.
TEST(CommandLine, AStrayArgumentIsNotRepeatedInTheError) {
    // The blank splits the key, leaving its second half as a stray argument before the command.
    const Parsed p = Parse({"--key", "0F1E2D3C4B5A6978", "87BD0B9CEBC6E4E1", "working"});
    EXPECT_EQ(p.Result.ExitCode, kExitUsage);
    // Neither half of the key may appear in the message.
    EXPECT_EQ(p.Err.find("87BD0B9CEBC6E4E1"), std::string::npos) << p.Err;
    EXPECT_EQ(p.Err.find("0F1E2D3C4B5A6978"), std::string::npos) << p.Err;
}

TEST(CommandLine, VersionIsTheProjectVersionAlone) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, {"--version", "identify"}}) {
        const Parsed p = Parse(args);
        EXPECT_FALSE(p.Result.Options);
        EXPECT_EQ(p.Result.ExitCode, kExitSuccess);
        EXPECT_EQ(p.Out, TESSEL_VERSION "\n");
        EXPECT_EQ(p.Err, "");
    }
}

// An unknown option is named, so that a typo is found at once; a text that is no option name
// (escape sequences, a key with a dash before it) is not repeated.
TEST(CommandLine, UnknownOptionIsNamedOnlyWhenItLooksLikeOne) {
    // A plain name is repeated without any =value part; a name with control characters, or one 100
    // characters long, is replaced by fixed words.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--bogus", "identify"}, "unknown option --bogus\n"},
        {{"identify", "--bogus=12"}, "unknown option --bogus\n"},
        {{"-z", "identify"}, "unknown option -z\n"},
        {{"--\x1b[2Jx", "identify"}, "unknown option (not repeated here)\n"},
        {{"--" + std::string(100, 'a'), "identify"}, "unknown option (not repeated here)\n"},
    };
    for (const auto& [args, message] : cases) {
        const Parsed p = Parse(args);
        EXPECT_EQ(p.Result.ExitCode, kExitUsage) << args[0];
        // Only the first line of stderr is compared with the expected message.
        EXPECT_EQ(p.Err.substr(0, p.Err.find('\n') + 1), "tessel-cli: " + message) << args[0];
    }
    // Text after a single dash, such as half a key, must not appear; half + 1 skips the dash, so
    // the search looks for the key digits.
    for (const char* half : {"-0F1E2D3C4B5A697887BD0B9CEBC6E4E1", "-AB12CD34EF56"}) {
        const Parsed key = Parse({half, "identify"});
        EXPECT_EQ(key.Result.ExitCode, kExitUsage);
        EXPECT_EQ(key.Err.find(half + 1), std::string::npos) << key.Err;
    }
}

// A misspelt format once made a programming card with format bytes of zero.
TEST(CommandLine, FormatIsOneOfTheSevenInAnyCaseElseAUsageError) {
    // Any mix of case is accepted and stored in the standard spelling.
    const std::pair<const char*, const char*> known[] = {
        {"DS1990A", "DS1990A"},       {"ds1990a", "DS1990A"},       {"Wiegand-26", "Wiegand-26"},
        {"WIEGAND-34", "Wiegand-34"}, {"wiegand-37", "Wiegand-37"}, {"Wiegand-40", "Wiegand-40"},
        {"wIEGAND-42", "Wiegand-42"}, {"Wiegand-58", "Wiegand-58"},
    };
    for (const auto& [typed, name] : known) {
        const Parsed p = Parse({"--format", typed, "programming"});
        ASSERT_TRUE(p.Result.Options) << typed << p.Err;
        EXPECT_EQ(p.Result.Options->Format, name);
    }
    for (const char* typed :
         {"Wiegand26", "Wiegand-2", "Wiegand-26 ", "", "DS1990", "Wiegand-99", "Wiegand\x1b[2J"}) {
        const Parsed p = Parse({"--format", typed, "programming"});
        EXPECT_FALSE(p.Result.Options) << typed;
        EXPECT_EQ(p.Result.ExitCode, kExitUsage) << typed;
        // The refusal lists all seven formats.
        EXPECT_NE(p.Err.find("DS1990A, Wiegand-26, Wiegand-34, Wiegand-37, Wiegand-40, "
                             "Wiegand-42, Wiegand-58"),
                  std::string::npos)
            << p.Err;
        // The escape character from the typed text never reaches stderr.
        EXPECT_EQ(p.Err.find('\x1b'), std::string::npos);
    }
}

TEST(CommandLine, HelpDocumentsCommandsExitStatusesAndKeyFromStdin) {
    // Help goes to stdout, exits with success status and writes nothing to stderr.
    const Parsed p = Parse({"--help"});
    EXPECT_FALSE(p.Result.Options);
    EXPECT_EQ(p.Result.ExitCode, kExitSuccess);
    EXPECT_TRUE(p.Err.empty());
    // Every command and option must appear in the help, along with "--key -", the words about
    // being visible to other users, the exit status lines, Ctrl-C and the key= and format= output
    // lines.
    for (const char* text : {"init",
                             "programming",
                             "system",
                             "working",
                             "identify",
                             "load",
                             "remove",
                             "--port",
                             "--config",
                             "--key",
                             "--format",
                             "--facility",
                             "--number",
                             "--count",
                             "--trace",
                             "--key -",
                             "visible to other users",
                             "Exit status",
                             "  2  usage error",
                             "  3  no reader",
                             "130",
                             "Ctrl-C",
                             "key=",
                             "format="}) {
        EXPECT_NE(p.Out.find(text), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace tessel
