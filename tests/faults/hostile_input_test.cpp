// The real tessel-cli against settings files and standard inputs a hostile or careless user
// gives it. Every run has a time limit: a program that hangs on one fails the test instead of
// stalling the whole run.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "reader/posix_serial_port.h"
#include "simulator/pty_reader_server.h"
#include "simulator/simulated_card.h"
#include "simulator/simulated_reader.h"
#include "tessel_version.h"
#include "tests/faults/run_program.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

// Upper bound on each CLI run. Check treats an exit of -1 from RunProgramReading as a run that
// outlived it and fails the case.
constexpr int kLimitSeconds = 10;
// Key text used as a marker: Check fails whenever it shows up in stderr.
const std::string kKeyText = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";

// Nothing that came from outside may reach the terminal as a control character.
bool OnlyPrintable(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Rejects every byte below 0x20 except newline, so tabs and carriage returns fail too,
        // along with 0x7F and 0x9B.
        if ((byte < 0x20 && c != '\n') || byte == 0x7F || byte == 0x9B) return false;
    }
    return true;
}

class HostileInput : public ::testing::Test {
  protected:
    HostileInput() {
        // The folder is keyed by process id, so separate test processes sharing TempDir each get
        // their own.
        dir_ = fs::path(::testing::TempDir()) / ("tessel-hostile-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // The per-user settings of whoever runs the tests must not leak in.
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    }
    ~HostileInput() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    std::string Write(const std::string& name, const std::string& content, mode_t mode = 0600) {
        const std::string path = Path(name);
        fs::create_directories(fs::path(path).parent_path());
        // The chmod that follows sets the exact mode whatever umask the file was created under;
        // the readable-by-others test relies on that.
        std::ofstream(path, std::ios::binary) << content;
        ::chmod(path.c_str(), mode);
        return path;
    }

    std::string Fifo(const std::string& name) {
        const std::string path = Path(name);
        fs::create_directories(fs::path(path).parent_path());
        // Uses EXPECT rather than ASSERT because gtest's ASSERT macros cannot be used in a
        // function that returns a value.
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
        return path;
    }

    fs::path dir_;
};

struct Case {
    const char* Name;
    std::vector<std::string> Args;  // after the program's path
    std::string Stdin;              // a path: /dev/null, /dev/zero, a file
    int Exit;
    std::string Err;  // a part of stderr
};

// Runs the CLI with stdin taken from c.Stdin. Beyond the exit code and the expected part of
// stderr, it checks that both outputs stay free of control characters and that stderr stays short
// and never holds the key text.
void Check(const Case& c) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> args{TESSEL_CLI_PATH};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const ProgramRun run = RunProgramReading(args, c.Stdin, kLimitSeconds);
    ASSERT_NE(run.Exit, -1) << "still running after " << kLimitSeconds << " s";
    EXPECT_EQ(run.Exit, c.Exit) << run.Err;
    EXPECT_NE(run.Err.find(c.Err), std::string::npos) << run.Err;
    // A bound on stderr, so a message that repeats a huge input fails here.
    EXPECT_LT(run.Err.size(), 2000u);
    EXPECT_TRUE(OnlyPrintable(run.Err)) << run.Err;
    EXPECT_TRUE(OnlyPrintable(run.Out)) << run.Out;
    EXPECT_EQ(run.Err.find(kKeyText), std::string::npos) << run.Err;
}

TEST_F(HostileInput, BadSettingsFilesAreRefusedAtOnceNamingTheFile) {
    const std::string fifo = Fifo("fifo.ini");
    const std::string toZero = Path("zero.ini");
    // A symlink whose target is a device, so the refusal has to judge what the link leads to while
    // still naming the link.
    fs::create_symlink("/dev/zero", toZero);
    // One byte past 64 KiB, just over the size the message names.
    const std::string large = Write("large.ini", std::string(64 * 1024 + 1, '#'));
    // The name holds an ESC byte and no such file exists; the expected message shows the ESC as
    // "?".
    const std::string hostileName = Path("a\x1b[2Jb.ini");
    const std::string refused = "the settings file is not a regular file";
    const Case cases[] = {
        {"Fifo", {"--config", fifo, "identify"}, "/dev/null", 2, fifo + ": " + refused},
        {"DevZero", {"--config", "/dev/zero", "identify"}, "/dev/null", 2, "/dev/zero: " + refused},
        {"DevUrandom",
         {"--config", "/dev/urandom", "identify"},
         "/dev/null",
         2,
         "/dev/urandom: " + refused},
        {"LinkToDevZero",
         {"--config", toZero, "identify"},
         "/dev/null",
         2,
         toZero + ": " + refused},
        {"Folder", {"--config", Path(""), "identify"}, "/dev/null", 2, refused},
        {"TooLarge", {"--config", large, "identify"}, "/dev/null", 2, "larger than 64 KiB"},
        {"ControlCharactersInItsName",
         {"--config", hostileName, "identify"},
         "/dev/null",
         2,
         "a?[2Jb.ini: the settings file cannot be read"},
    };
    for (const Case& c : cases) Check(c);

    // The per-user file is held to the same rules.
    const std::string perUser = Fifo("config/tessel/tessel.ini");
    // With no --config, the CLI reads the file under XDG_CONFIG_HOME, which the fixture set to
    // dir_/config, so this fifo sits at the default path.
    Check({"FifoAtTheDefaultPath", {"identify"}, "/dev/null", 2, perUser + ": " + refused});
}

TEST_F(HostileInput, BadStandardInputsForTheKeyAreRefusedAfterABoundedRead) {
    // One MiB with no newline, so a reader that waited for the line end would read far past the
    // 256 limit.
    const std::string endless = Write("endless.txt", std::string(1 << 20, 'A'));
    // 257 characters, one past the 256 that the messages name.
    const std::string longLine = Write("long.txt", std::string(257, 'A') + "\n");
    const std::vector<std::string> args{"--port", Path("no-such-port"), "--key", "-", "system"};
    const Case cases[] = {
        {"DevZero", args, "/dev/zero", 2, "--key -: the line on standard input is longer than 256"},
        {"AMegabyteWithoutLineEnd", args, endless, 2, "longer than 256 characters"},
        {"LineOf257", args, longLine, 2, "longer than 256 characters"},
        {"Nothing", args, "/dev/null", 2, "--key -: no key text on standard input"},
        {"Folder", args, Path(""), 2, "--key -: standard input cannot be read"},
    };
    for (const Case& c : cases) Check(c);

    // A good line goes on to the reader search, which finds nothing at a missing port.
    const std::string good = Write("good.txt", kKeyText + "\n");
    // Exit 3 marks the reader search failing, as distinct from the 2 given for bad arguments and
    // bad input.
    Check({"GoodLine", args, good, 3, "no reader found at " + Path("no-such-port")});
}

TEST_F(HostileInput, ArgumentsAreJudgedWithoutEchoingControlCharacters) {
    const std::string port = Path("no-such-port");
    // An ESC in the port path comes back as "?", the same replacement used for the settings file
    // name. The key text given as a stray argument must not be echoed, which Check verifies.
    const Case cases[] = {
        {"UnknownOption", {"--bogus", "identify"}, "/dev/null", 2, "unknown option --bogus"},
        {"FormatTypo",
         {"--format", "Wiegand-62", "programming"},
         "/dev/null",
         2,
         "--format must be one of DS1990A, Wiegand-26"},
        {"PortWithEscapes",
         {"--port", port + "\x1b[31m", "identify"},
         "/dev/null",
         3,
         "no reader found at " + port + "?[31m"},
        {"KeyTextAsAStrayArgument", {"identify", kKeyText}, "/dev/null", 2, "unexpected argument"},
    };
    for (const Case& c : cases) Check(c);

    const ProgramRun version =
        RunProgramReading({TESSEL_CLI_PATH, "--version"}, "/dev/null", kLimitSeconds);
    EXPECT_EQ(version.Exit, 0);
    // TESSEL_VERSION joins the "\n" literal by concatenation, so it must be a string literal
    // macro.
    EXPECT_EQ(version.Out, TESSEL_VERSION "\n");
}

TEST_F(HostileInput, SettingsOthersMayReadAreUsedWithAWarning) {
    // Mode 0644 lets others read the file; the run still goes on to the reader search and ends
    // with 3.
    const std::string config =
        Write("site.ini", "[installation]\nDefaultKey = " + kKeyText + "\n", 0644);
    Check({"ReadableByOthers",
           {"--config", config, "--port", Path("no-such-port"), "identify"},
           "/dev/null",
           3,
           "tessel-cli: warning: " + config +
               ": the settings file holds the installation's keys and other users may read it "
               "(chmod 600 it)"});
    ::chmod(config.c_str(), 0600);
    const ProgramRun quiet = RunProgramReading(
        {TESSEL_CLI_PATH, "--config", config, "--port", Path("no-such-port"), "identify"},
        "/dev/null", kLimitSeconds);
    EXPECT_EQ(quiet.Exit, 3);
    // After chmod 600, the same settings give no warning.
    EXPECT_EQ(quiet.Err.find("warning"), std::string::npos) << quiet.Err;
}

// A reader that is there but cannot be opened: the link texts stay as they are, and one line
// says why.
TEST_F(HostileInput, APortThatWouldNotOpenIsToldWithItsReason) {
    sim::SimulatedReader reader;
    sim::PtyReaderServer server(reader);
    ASSERT_TRUE(server.Start());
    // Holds the pseudo-terminal open so that the CLI finds it busy.
    PosixSerialPort holder({server.Path()});
    ASSERT_TRUE(holder.Open(1));
    // A regular file given as a port.
    const std::string notSerial = Write("not-a-tty", "x");
    const Case cases[] = {
        {"Busy",
         {"--port", server.Path(), "identify"},
         "/dev/null",
         3,
         "tessel-cli: " + server.Path() + ": busy, held by another program\n"},
        {"NotSerial",
         {"--port", notSerial, "identify"},
         "/dev/null",
         3,
         "tessel-cli: " + notSerial + ": not a serial port\n"},
    };
    for (const Case& c : cases) Check(c);
    holder.Close();

    // Once free, the same port is the reader.
    reader.LayCard(std::make_unique<sim::UltralightC>());
    // A blank card was laid just before, so identify has a card to answer about and exits 0.
    const ProgramRun run = RunProgramReading({TESSEL_CLI_PATH, "--port", server.Path(), "identify"},
                                             "/dev/null", kLimitSeconds);
    EXPECT_EQ(run.Exit, 0) << run.Err;
}

// The facility text reaches the operation; what it says back repeats none of it.
TEST_F(HostileInput, FacilityTextIsNeverEchoed) {
    sim::SimulatedReader reader;
    sim::PtyReaderServer server(reader);
    ASSERT_TRUE(server.Start());
    reader.LayCard(std::make_unique<sim::UltralightC>());
    // An OSC escape ending in BEL, the key text with one trailing character, and 100000 nines
    // followed by a letter; each is refused as not a whole number.
    for (const std::string& facility :
         {std::string("12\x1b]0;owned\x07"), kKeyText + "x", std::string(100000, '9') + "z"}) {
        const ProgramRun run = RunProgramReading({TESSEL_CLI_PATH, "--port", server.Path(), "--key",
                                                  kKeyText, "--facility", facility, "working"},
                                                 "/dev/null", kLimitSeconds);
        // Exit 1 here, not the 2 given for bad options.
        EXPECT_EQ(run.Exit, 1) << run.Err;
        // 281474976710655 is 2^48 − 1, the largest value the six facility bytes of the working
        // record can hold.
        EXPECT_EQ(run.Err, "tessel-cli: --facility is not a whole number (0 to 281474976710655)\n");
    }
}

}  // namespace
}  // namespace tessel::test
