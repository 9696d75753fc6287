#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "card/vexa_lib.h"
#include "personalisation/installation.h"
#include "personalisation/operations.h"
#include "reader/clock.h"
#include "reader/posix_serial_port.h"
#include "simulator/pty_reader_server.h"
#include "simulator/simulated_card.h"
#include "simulator/simulated_reader.h"
#include "tests/faults/arming_port.h"
#include "tests/personalisation/card_desk_fixture.h"
#include "tests/personalisation/recording_panel.h"

namespace tessel::test {

// The link's view that also lets a test act on a status text as it is shown.
class WatchingView final : public LinkView {
  public:
    void ShowLinkStatus(std::string_view text) override {
        Statuses.emplace_back(text);
        if (OnStatus) OnStatus(text);
    }
    void AddTraceLine(std::string_view line) override { Trace.emplace_back(line); }

    std::vector<std::string> Statuses;
    std::vector<std::string> Trace;
    std::function<void(std::string_view)> OnStatus;
};

// The program's reader library on a real serial device, a pseudo-terminal, in real time, with
// the simulated reader serving the other end from a thread of its own.
struct PtyWorld {
    PtyWorld() {
        // Failures counted by an earlier test belong to another reader.
        FailCount = 0;
        Panel.Key = kSiteKeyText;
    }
    PtyWorld(const PtyWorld&) = delete;
    PtyWorld& operator=(const PtyWorld&) = delete;

    // Starts the reader and lets the library find it, as the program does at start-up.
    [[nodiscard]] bool Connect() {
        if (!server.Start()) return false;
        device.UsePortList({server.Path()});
        lib.Form = &view;
        return lib.Execute(0x00, 0) == 0 && lib.PortOpen();
    }
    CardDesk Desk() { return CardDesk{lib, Panel, Settings}; }
    void Lay(const sim::UltralightC& card) {
        reader.LayCard(std::make_unique<sim::UltralightC>(card));
    }
    [[nodiscard]] std::string ReaderText() const {
        return "Reader 44.33.22.11 at " + server.Path();
    }

    sim::SimulatedReader reader;
    sim::PtyReaderServer server{reader};
    PosixSerialPort device;
    ArmingPort port{device};
    SteadyClock clock;
    CountingRandom random;
    WatchingView view;
    RecordingPanel Panel;
    Installation Settings = DefaultInstallation();
    // Last, so that it says goodbye to the reader while the reader is still there.
    TVexaLib lib{port, clock, random};
};

}  // namespace tessel::test
