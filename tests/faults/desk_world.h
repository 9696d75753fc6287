#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "card/vexa_lib.h"
#include "personalisation/installation.h"
#include "personalisation/operations.h"
#include "reader/clock.h"
#include "simulator/simulated_card.h"
#include "simulator/simulated_port.h"
#include "simulator/simulated_reader.h"
#include "tests/personalisation/card_desk_fixture.h"
#include "tests/personalisation/recording_panel.h"

namespace tessel::test {

using Operation = Outcome (*)(const CardDesk&);
using Pages = std::vector<std::array<uint8_t, 4>>;

// A page write the reader passed to the card: which request of the run it was, and what.
struct PageWrite {
    size_t Request = 0;
    uint8_t Page = 0;
    std::array<uint8_t, 4> Data{};
};

// The page writes among `requests`, in order.
inline std::vector<PageWrite> PageWrites(
    const std::vector<sim::SimulatedReader::Request>& requests) {
    std::vector<PageWrite> writes;
    for (size_t i = 0; i < requests.size(); ++i) {
        const auto& r = requests[i];
        if (r.Command != 0x52 || r.Data.size() < 5) continue;
        writes.push_back({i, r.Data[0], {r.Data[1], r.Data[2], r.Data[3], r.Data[4]}});
    }
    return writes;
}

// `before` with those of `writes` applied that were among the first `requests` requests: what
// a card holds when it left the reader after that many exchanges.
inline Pages AfterWrites(Pages before, const std::vector<PageWrite>& writes, size_t requests) {
    for (const auto& w : writes)
        if (w.Request < requests) before[w.Page] = w.Data;
    return before;
}

// The words the personalisation tests use for card exchanges: "reset", "select", "version",
// "auth1", "auth2", "read <page>", "write <page>".
inline std::vector<std::string> Words(const std::vector<sim::SimulatedReader::Request>& requests) {
    std::vector<std::string> words;
    for (const auto& r : requests) {
        switch (r.Command) {
            case 0x22:
                words.push_back("reset");
                break;
            case 0x43:
                words.push_back("halt");
                break;
            case 0x45:
                words.push_back("select");
                break;
            case 0x4A:
                words.push_back(r.Data.size() < 2   ? "transceive"
                                : r.Data[1] == 0x60 ? "version"
                                : r.Data[1] == 0x1A ? "auth1"
                                : r.Data[1] == 0xAF ? "auth2"
                                                    : "transceive");
                break;
            case 0x51:
                words.push_back("read " + std::to_string(r.Data.at(0)));
                break;
            case 0x52:
                words.push_back("write " + std::to_string(r.Data.at(0)));
                break;
            default:
                words.push_back("command " + std::to_string(r.Command));
                break;
        }
    }
    return words;
}

// One operation's world on the in-process simulated reader and a virtual clock, with the
// reader already found, so that the requests recorded are the operation's own.
struct DeskWorld {
    DeskWorld() {
        port.Attach(1, reader);
        (void)lib.Execute(0x00, 0);
        reader.ClearRequests();
        Panel.Key = kSiteKeyText;
    }
    DeskWorld(const DeskWorld&) = delete;
    DeskWorld& operator=(const DeskWorld&) = delete;

    CardDesk Desk() { return CardDesk{lib, Panel, Settings}; }
    // Lays a card that shares its pages with `card`, so the test sees what happens to it.
    void Lay(const sim::UltralightC& card) {
        reader.LayCard(std::make_unique<sim::UltralightC>(card));
        reader.ClearRequests();
    }

    VirtualClock clock;
    sim::SimulatedReader reader;
    sim::SimulatedPort port{clock};
    CountingRandom random;
    TVexaLib lib{port, clock, random};
    RecordingPanel Panel;
    Installation Settings = DefaultInstallation();
};

}  // namespace tessel::test
