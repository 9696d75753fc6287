/*
 * Runs the standalone reader simulator as a child process and drives it from two sides at once.
 * tessel-cli talks to it over the pseudo-terminal whose path the simulator prints first, while the
 * test types operator commands on its stdin and reads the replies. Cli starts a fresh tessel-cli
 * for each command, with its own settings directory. Ask writes one command and collects a fixed
 * number of reply lines.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/child_process.h"

namespace tessel::test {
namespace {

class TesselSim : public ::testing::Test {
  protected:
    // Points the CLI's per-user settings at a folder under the test temp dir that this test never
    // creates, so the settings of whoever runs the tests cannot leak in.
    std::vector<std::pair<std::string, std::string>> Environment() const {
        return {
            {"XDG_CONFIG_HOME", (std::filesystem::path(::testing::TempDir()) / "none").string()}};
    }
    RunResult Cli(const std::string& device, const std::string& command) const {
        return RunProgram({TESSEL_CLI_PATH, "--port", device, command}, "", Environment());
    }
    // Sends a command and reads the `lines` lines of its answer.
    static std::vector<std::string> Ask(ChildProcess& sim, const std::string& command,
                                        size_t lines) {
        sim.Write(command + "\n");
        std::vector<std::string> answer;
        // Stops early if the simulator's output ends, so callers check the size before indexing.
        while (answer.size() < lines) {
            std::optional<std::string> line = sim.ReadLine();
            if (!line) break;
            answer.push_back(*line);
        }
        return answer;
    }
};

// The standalone reader serves tessel-cli as a reader on a serial port would, while its
// operator lays and takes cards on stdin.
TEST_F(TesselSim, ServesTheCliAndTakesCommandsOnStdin) {
    ChildProcess sim({TESSEL_SIM_PATH});
    ASSERT_TRUE(sim.Started());
    const std::optional<std::string> device = sim.ReadLine();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->rfind("/dev/pts/", 0), 0u) << *device;
    EXPECT_EQ(sim.ReadLine(), "card 1 on the reader: Ultralight C, UID 04 54 53 4C 00 00 01");

    // The card laid at start is a blank Ultralight C, so identify reports an empty card before
    // "working" writes it.
    EXPECT_EQ(Cli(*device, "identify").Out, "Пустая карта\n");
    const RunResult made = Cli(*device, "working");
    EXPECT_EQ(made.Out, "Карта создана\n");
    EXPECT_EQ(made.Exit, 0);

    // One header line plus pages 0 to 47. Each page line starts with a 9-character prefix such as
    // "42 (2A): ", so substr(9, 11) is the four data bytes, and pages 44 to 47 must print masked.
    const std::vector<std::string> dump = Ask(sim, "dump", 49);
    ASSERT_EQ(dump.size(), 49u);
    EXPECT_EQ(dump[0], "card 1: Ultralight C, UID 04 54 53 4C 00 00 01");
    EXPECT_EQ(dump[1 + 42], "42 (2A): 10 00 00 00  AUTH0");
    for (int page = 44; page < 48; ++page)
        EXPECT_EQ(dump[1 + page].substr(9, 11), "** ** ** **") << dump[1 + page];

    EXPECT_EQ(
        Ask(sim, "lay classic", 1).at(0).rfind("card 2 on the reader: MIFARE Classic, UID ", 0),
        0u);
    const RunResult classic = Cli(*device, "identify");
    EXPECT_EQ(classic.Out, "Не Ultralight C\n");
    EXPECT_EQ(classic.Exit, 1);

    EXPECT_EQ(Ask(sim, "take", 1), std::vector<std::string>{"card 2 taken off the reader"});
    EXPECT_EQ(Cli(*device, "identify").Out, "Неудача.Код ошибки 1.\n");

    // The working card made above, laid back.
    EXPECT_EQ(Ask(sim, "lay 1", 1).at(0),
              "card 1 on the reader: Ultralight C, UID 04 54 53 4C 00 00 01");
    // The card was made by "working" with no --facility or --number, so it reads back as facility
    // 0, number 0.
    EXPECT_EQ(Cli(*device, "identify").Out, "Рабочая карта 0.0\n");

    EXPECT_EQ(Ask(sim, "quit", 1), std::vector<std::string>{"bye"});
    EXPECT_EQ(sim.Wait(), 0);
    EXPECT_EQ(sim.Err(), "");
}

TEST_F(TesselSim, EndOfInputEndsItUnlessToldToStay) {
    ChildProcess quits({TESSEL_SIM_PATH, "--empty"});
    ASSERT_TRUE(quits.ReadLine());
    quits.CloseStdin();
    EXPECT_EQ(quits.Wait(), 0);

    ChildProcess stays({TESSEL_SIM_PATH, "--empty", "--stay"});
    const std::optional<std::string> device = stays.ReadLine();
    ASSERT_TRUE(device);
    stays.CloseStdin();
    // Still serving after its input ended: with no card laid, the reader answers "no card".
    const RunResult r = Cli(*device, "identify");
    EXPECT_EQ(r.Out, "Неудача.Код ошибки 1.\n");
    EXPECT_EQ(r.Exit, 1);
    stays.Signal(SIGTERM);
    // The expected status is 128 plus the signal number.
    EXPECT_EQ(stays.Wait(), 128 + SIGTERM);
}

}  // namespace
}  // namespace tessel::test
