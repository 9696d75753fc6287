#pragma once

#include <cstdint>
#include <vector>

#include "card/vexa_lib.h"
#include "reader/clock.h"
#include "simulator/simulated_port.h"
#include "simulator/simulated_reader.h"

namespace tessel::test {

// A library connected to the simulated reader on COM1, on a virtual clock, with the search
// already done and forgotten: Requests() then holds only what the test itself caused.
struct SimulatedBench {
    explicit SimulatedBench(RandomSource& random = OsRandom()) : lib(port, clock, random) {
        port.Attach(1, reader);
        lib.ResetCard();
        reader.ClearRequests();
    }

    // Each request as its command followed by its data.
    [[nodiscard]] std::vector<std::vector<uint8_t>> Exchanges() const {
        std::vector<std::vector<uint8_t>> all;
        for (const auto& r : reader.Requests()) {
            std::vector<uint8_t> one{r.Command};
            one.insert(one.end(), r.Data.begin(), r.Data.end());
            all.push_back(one);
        }
        return all;
    }

    VirtualClock clock;
    sim::SimulatedReader reader;
    sim::SimulatedPort port{clock};
    TVexaLib lib;
};

}  // namespace tessel::test
