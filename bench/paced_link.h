#pragma once

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bench/paced_port.h"
#include "card/vexa_lib.h"
#include "reader/clock.h"
#include "simulator/simulated_reader.h"

namespace tessel::bench {

inline constexpr uint32_t kPacedBaud = 115200;

// "--name value" from the command line, or the fallback.
inline uint32_t Option(int argc, char** argv, std::string_view name, uint32_t fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (name == argv[i]) return static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
    return fallback;
}

// The timing benchmarks' link: the simulated reader in real time on a paced line, found by the
// library's own search and switched to full speed.
struct PacedLink {
    sim::SimulatedReader Reader{kPacedBaud};
    PacedPort Port{Reader};
    SteadyClock Clock;
    TVexaLib Lib{Port, Clock};

    PacedLink(uint32_t pageWriteMs, LinkView& view) {
        Reader.SetPageWriteTime(pageWriteMs);
        Lib.Form = &view;
    }
    ~PacedLink() { Lib.Form = nullptr; }
    PacedLink(const PacedLink&) = delete;
    PacedLink& operator=(const PacedLink&) = delete;

    [[nodiscard]] bool Found() { return Lib.Execute(0x00, 0) == 0 && Port.Baud() == kPacedBaud; }
};

}  // namespace tessel::bench
