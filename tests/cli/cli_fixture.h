#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "card/random_source.h"
#include "card/vexa_lib.h"
#include "cli/cli_run.h"
#include "cli/exit_status.h"
#include "reader/clock.h"
#include "simulator/simulated_card.h"
#include "simulator/simulated_port.h"
#include "simulator/simulated_reader.h"
#include "tests/support/counting_random.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_folder.h"

namespace tessel::test {

// The application key the tests type, as text and in the trace's spelling of its bytes.
inline const std::string kSiteKeyText = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
inline constexpr std::array<uint8_t, 16> kSiteKey = {
    0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78, 0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0};

// The pauses between looks for the next card; each runs the test's script, which plays the
// operator swapping cards.
class PollClock final : public Clock {
  public:
    std::function<void(int pause)> OnPause;
    int Pauses = 0;

    void Pause(uint32_t milliseconds) override {
        now_ += milliseconds;
        ++Pauses;
        if (OnPause) OnPause(Pauses);
    }
    [[nodiscard]] uint32_t Milliseconds() override { return now_; }

  private:
    uint32_t now_ = 0;
};

// Standard input holding `text`, handed out in reads of at most `chunk` bytes, as a pipe does.
inline ReadInput InputOf(std::string text, size_t chunk = 4096) {
    auto rest = std::make_shared<std::string>(std::move(text));
    return [rest, chunk](char* buffer, size_t size) -> long {
        const size_t n = std::min({size, chunk, rest->size()});
        rest->copy(buffer, n);
        rest->erase(0, n);
        return static_cast<long>(n);
    };
}

struct CliResult {
    int Exit = -1;
    std::string Out;
    std::string Err;
};

// tessel-cli run in-process against the simulated reader on COM1 of a simulated port, on a
// virtual clock; no settings file unless a test writes one.
class CliTest : public ::testing::Test {
  public:
    CliTest() {
        port_.Attach(1, reader_);
        // The per-user settings of whoever runs the tests must not leak in.
        const std::string noConfig = (Dir() / "no-config").string();
        perUser_.emplace(kPerUserSettingsVariable, noConfig.c_str());
    }
    ~CliTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(Dir(), ignored);
    }

    CliResult Run(std::vector<std::string> args, const std::string& input = "") {
        return RunOn(lib_, std::move(args), input);
    }

    CliResult RunOn(TVexaLib& lib, std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), "tessel-cli");
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        std::ostringstream out, err;
        CliEnvironment env{
            lib,
            Poll,
            InputOf(input),
            out,
            err,
            [this](const std::string& device) { OnlyPort = device; },
            [this](const std::vector<std::string>& devices) { PortList = devices; },
            [this] { InterruptsCaught = true; },
            &Interrupted,
        };
        CliResult result;
        result.Exit = RunCli(static_cast<int>(argv.size()), argv.data(), env);
        result.Out = out.str();
        result.Err = err.str();
        return result;
    }

    // A fresh Ultralight C with a UID of its own; the test keeps a copy to look at its pages.
    sim::UltralightC NewCard(uint8_t serial) {
        return sim::UltralightC({0x04, 0xC1, 0x00, 0x00, 0x00, 0x00, serial});
    }
    void Lay(const sim::UltralightC& card) {
        reader_.LayCard(std::make_unique<sim::UltralightC>(card));
    }
    sim::SimulatedReader& Reader() { return reader_; }

    std::filesystem::path Dir() { return TestFolder("cli_"); }
    std::string WriteSettings(const std::string& text) {
        std::filesystem::create_directories(Dir());
        const std::filesystem::path path = Dir() / "tessel.ini";
        std::ofstream(path) << text;
        return path.string();
    }

    PollClock Poll;
    volatile std::sig_atomic_t Interrupted = 0;
    std::optional<std::string> OnlyPort;
    std::optional<std::vector<std::string>> PortList;
    bool InterruptsCaught = false;

  private:
    VirtualClock clock_;
    sim::SimulatedReader reader_;
    sim::SimulatedPort port_{clock_};
    CountingRandom random_;
    TVexaLib lib_{port_, clock_, random_};
    std::optional<ScopedEnv> perUser_;
};

inline std::array<uint8_t, 16> Pages(const sim::UltralightC& card, uint8_t first) {
    std::array<uint8_t, 16> out{};
    for (int i = 0; i < 4; ++i) {
        const auto page = card.Page(static_cast<uint8_t>(first + i));
        for (int j = 0; j < 4; ++j) out[4 * i + j] = page[j];
    }
    return out;
}

// Bytes as the trace shows them: "0F 1E 2D ".
inline std::string Spaced(const uint8_t* bytes, size_t count) {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
        text += ' ';
    }
    return text;
}

}  // namespace tessel::test
