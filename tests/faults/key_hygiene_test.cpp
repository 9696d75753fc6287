// No key reaches a trace, a status text, a message, stdout or stderr: every operation run
// with tracing on, through the library, through tessel-cli's own code and through the real
// tessel-cli program on a pseudo-terminal. Each card goes through a chain of presses that
// makes it, reads it and removes it, so every key is written, read back or tried on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "personalisation/examine_card.h"
#include "personalisation/key_text.h"
#include "tests/faults/desk_world.h"
#include "tests/faults/key_leaks.h"
#include "tests/support/recording_view.h"
#include "tests/support/test_folder.h"

#ifndef _WIN32
#include "tests/faults/pty_world.h"
#include "tests/faults/run_program.h"
#endif

namespace tessel::test {
namespace {

struct Press {
    const char* Command;  // as tessel-cli names it
    Operation Run;
};

const Press kInit{"init", MakeInitializationCard};
const Press kProgramming{"programming", MakeProgrammingCard};
const Press kSystem{"system", MakeSystemCard};
const Press kWorking{"working", MakeWorkingCard};
const Press kIdentify{"identify", IdentifyCard};
const Press kLoad{"load", LoadProgrammingSettings};
const Press kRemove{"remove", RemoveCard};
// The inspection tries every key the system knows, and their mixes on a card of none of them.
const Press kInspect{"inspect", [](const CardDesk& desk) {
                         CardInspection inspection;
                         return InspectCard(desk, inspection);
                     }};

// Each chain starts from an empty card; every press in it succeeds.
const std::vector<std::vector<Press>> kChains = {
    {kProgramming, kIdentify, kInspect, kLoad, kRemove},
    {kSystem, kIdentify, kInspect, kRemove},
    {kWorking, kIdentify, kInspect, kRemove, kInspect},
    {kInit, kIdentify, kInspect, kRemove},
};

// An installation of the tests' own, so that its keys are known and unlike the built-in ones.
Installation TestInstallation() {
    Installation s = DefaultInstallation();
    const uint8_t systemKey[16] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18,
                                   0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};
    const uint8_t marker[16] = {0x5E, 0x11, 0x0C, 0xA2, 0x9B, 0x37, 0x64, 0xD0,
                                0x8F, 0x21, 0x7A, 0xC5, 0x13, 0xE8, 0x46, 0xB9};
    std::copy(std::begin(systemKey), std::end(systemKey), s.SystemKey);
    std::copy(std::begin(marker), std::end(marker), s.SystemMarker);
    std::copy(kSiteKey.begin(), kSiteKey.end(), s.DefaultKey);
    return s;
}

std::vector<NamedKey> Keys(const Installation& s) {
    NamedKey system{"SystemKey", {}};
    NamedKey factory{"factory key", {}};
    std::copy(std::begin(s.SystemKey), std::end(s.SystemKey), system.Bytes.begin());
    std::copy(std::begin(kFactoryKey), std::end(kFactoryKey), factory.Bytes.begin());
    return {{"application key", kSiteKey}, system, factory};
}

std::string SettingsFile(const Installation& s) {
    const std::string path = TestFolder("faults-key-hygiene-").string() + ".ini";
    std::ofstream(path) << "[installation]\nSystemKey = " << BytesToHexText(s.SystemKey, 16)
                        << "\nSystemMarker = " << BytesToHexText(s.SystemMarker, 16)
                        << "\nDefaultKey = " << BytesToHexText(s.DefaultKey, 16) << "\n";
    return path;
}

// `text` without the lines that start with `prefix`.
std::string Without(const std::string& text, const std::string& prefix) {
    std::istringstream lines(text);
    std::string line, kept;
    while (std::getline(lines, line))
        if (line.rfind(prefix, 0) != 0) kept += line + "\n";
    return kept;
}

bool HasLineStartingWith(const std::vector<std::string>& lines, std::string_view start) {
    for (const auto& l : lines)
        if (l.rfind(start, 0) == 0) return true;
    return false;
}

TEST(KeyHygiene, LibraryTraceStatusesAndMessagesCarryNoKey) {
    DeskWorld world;
    world.Settings = TestInstallation();
    RecordingView view;
    world.lib.Form = &view;
    for (const auto& chain : kChains) {
        sim::UltralightC card;
        world.Lay(card);
        for (const Press& press : chain) {
            SCOPED_TRACE(press.Command);
            world.Panel.Events.clear();
            ASSERT_EQ(press.Run(world.Desk()), Outcome::Success) << world.Panel.Events.back();
            const KeyLeaks leaks(Keys(world.Settings));
            for (const std::string& event : world.Panel.Events) {
                // The key box is where loading the settings is meant to put the key.
                if (event.rfind("key: ", 0) == 0) continue;
                EXPECT_EQ(leaks.Find(event), "") << event;
            }
        }
    }
    const KeyLeaks leaks(Keys(world.Settings));
    for (const std::string& line : view.Trace) EXPECT_EQ(leaks.Find(line), "") << line;
    for (const std::string& status : view.Statuses) EXPECT_EQ(leaks.Find(status), "") << status;
    // The key pages and the record's key went through the trace, masked.
    EXPECT_TRUE(HasLineStartingWith(view.Trace, "TX 52: 2C ** ** ** ** "));
    EXPECT_TRUE(HasLineStartingWith(view.Trace, "TX 52: 15 ** ** ** ** "));
    // Loading reads pages 20-23 back: page 20 in the clear, the key's pages masked.
    const auto read20 = std::find(view.Trace.begin(), view.Trace.end(), "TX 51: 14 ");
    ASSERT_NE(read20, view.Trace.end());
    ASSERT_NE(read20 + 1, view.Trace.end());
    const std::string twelveMasked = "** ** ** ** ** ** ** ** ** ** ** ** ";
    EXPECT_EQ(read20[1].substr(read20[1].size() - twelveMasked.size()), twelveMasked) << read20[1];
}

// tessel-cli's own code, in process, on the simulated reader: stdout and stderr with --trace.
TEST(KeyHygiene, CommandLineOutputCarriesNoKey) {
    DeskWorld world;
    const Installation settings = TestInstallation();
    const std::string config = SettingsFile(settings);
    const KeyLeaks leaks(Keys(settings));
    for (const auto& chain : kChains) {
        sim::UltralightC card;
        world.Lay(card);
        for (const Press& press : chain) {
            SCOPED_TRACE(press.Command);
            std::ostringstream out, err;
            const ReadInput nothing = [](char*, size_t) { return 0L; };
            CliEnvironment env{world.lib, world.clock, nothing, out, err, {}, {}, {}, nullptr};
            const char* argv[] = {"tessel-cli",   "--trace", "--config",
                                  config.c_str(), "--key",   kSiteKeyText.c_str(),
                                  press.Command};
            ASSERT_EQ(RunCli(static_cast<int>(std::size(argv)), argv, env), 0)
                << out.str() << err.str();
            EXPECT_NE(err.str().find("TX "), std::string::npos) << "no trace on stderr";
            // Showing the key it loaded is what "load" is for; nothing else may.
            EXPECT_EQ(leaks.Find(Without(out.str(), "key=")), "") << out.str();
            EXPECT_EQ(leaks.Find(err.str()), "") << err.str();
            if (press.Run == LoadProgrammingSettings) {
                EXPECT_NE(out.str().find("key=" + kSiteKeyText), std::string::npos);
            }
        }
    }
}

#if !defined(_WIN32) && defined(TESSEL_CLI_PATH)
// The real program, its key from stdin, talking to the simulated reader on a pseudo-terminal.
TEST(KeyHygiene, TesselCliOverPtyPrintsNoKey) {
    sim::SimulatedReader reader;
    sim::PtyReaderServer server(reader);
    ASSERT_TRUE(server.Start());
    const Installation settings = TestInstallation();
    const std::string config = SettingsFile(settings);
    const KeyLeaks leaks(Keys(settings));
    for (const auto& chain : kChains) {
        sim::UltralightC card;
        reader.LayCard(std::make_unique<sim::UltralightC>(card));
        for (const Press& press : chain) {
            SCOPED_TRACE(press.Command);
            const ProgramRun run = RunProgram({TESSEL_CLI_PATH, "--port", server.Path(), "--config",
                                               config, "--key", "-", "--trace", press.Command},
                                              kSiteKeyText + "\n");
            ASSERT_EQ(run.Exit, 0) << run.Out << run.Err;
            EXPECT_NE(run.Err.find("TX "), std::string::npos) << "no trace on stderr";
            EXPECT_EQ(leaks.Find(Without(run.Out, "key=")), "") << run.Out;
            EXPECT_EQ(leaks.Find(run.Err), "") << run.Err;
        }
    }
}
#endif

}  // namespace
}  // namespace tessel::test
