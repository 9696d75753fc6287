#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "simulator/pty_reader_server.h"
#include "simulator/simulated_card.h"
#include "simulator/simulated_reader.h"
#include "tests/e2e/child_process.h"
#include "tests/support/test_folder.h"

namespace tessel::test {

using Block = std::array<uint8_t, 16>;

// The installation of these tests, so that the pages can be checked byte for byte.
inline const std::string kSiteKeyText = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
inline const std::string kSystemKeyText = "0123456789ABCDEF0123456789ABCDEF";
inline const std::string kMarkerText = "54455353454C2D4D41524B45522D3031";  // TESSEL-MARKER-01

inline Block BlockOf(const std::string& hex) {
    Block out{};
    for (size_t i = 0; i < 16; ++i)
        out[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return out;
}

// Pages 44-47: each half of the key in key order reversed.
inline Block ImageOf(const std::string& keyText) {
    const Block key = BlockOf(keyText);
    Block image{};
    for (int i = 0; i < 8; ++i) {
        image[i] = key[7 - i];
        image[8 + i] = key[15 - i];
    }
    return image;
}

inline Block Pages(const sim::UltralightC& card, uint8_t first) {
    Block out{};
    for (int i = 0; i < 4; ++i) {
        const auto page = card.Page(static_cast<uint8_t>(first + i));
        for (int j = 0; j < 4; ++j) out[4 * i + j] = page[j];
    }
    return out;
}

// The simulated reader served on a pseudo-terminal from this process, and tessel-cli run as a
// program against it exactly as against a reader on a serial port.
class PtyReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start());
        std::filesystem::create_directories(Dir());
        settings_ = (Dir() / "tessel.ini").string();
        std::ofstream(settings_) << "[installation]\nSystemKey = " << kSystemKeyText
                                 << "\nSystemMarker = " << kMarkerText
                                 << "\nDefaultKey = " << kSiteKeyText << "\n";
        // As an installation keeps it: for its operators alone, so no warning on stderr.
        std::filesystem::permissions(
            settings_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    void TearDown() override {
        server_.Stop();
        std::error_code ignored;
        std::filesystem::remove_all(Dir(), ignored);
    }

    std::filesystem::path Dir() const { return TestFolder("e2e_"); }
    // No per-user settings of whoever runs the tests.
    std::vector<std::pair<std::string, std::string>> Environment() const {
        return {{"XDG_CONFIG_HOME", (Dir() / "no-config").string()}};
    }
    // tessel-cli with the reader's device and the test installation before `args`.
    std::vector<std::string> CliArgs(std::vector<std::string> args) const {
        args.insert(args.begin(),
                    {TESSEL_CLI_PATH, "--port", server_.Path(), "--config", settings_});
        return args;
    }
    RunResult Cli(std::vector<std::string> args, const std::string& input = "") const {
        return RunProgram(CliArgs(std::move(args)), input, Environment());
    }

    // A new empty Ultralight C with a UID of its own, on the reader; the copy returned shares
    // the card, to look at its pages afterwards.
    sim::UltralightC LayNew(uint8_t serial) {
        sim::UltralightC card({0x04, 0xE2, 0xE0, 0x00, 0x00, 0x00, serial});
        reader_.LayCard(std::make_unique<sim::UltralightC>(card));
        return card;
    }
    void Swap(std::unique_ptr<sim::SimulatedCard> card) {
        (void)reader_.TakeCard();
        reader_.LayCard(std::move(card));
    }

    sim::SimulatedReader reader_;
    sim::PtyReaderServer server_{reader_};
    std::string settings_;
};

}  // namespace tessel::test
