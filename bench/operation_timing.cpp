// Every card operation, timed in real time against the protocol floor: the simulated reader
// on a line that takes 10 bits per byte at 115200 baud, and the card taking its page write
// time for every page. The floor is what no implementation can beat: the 20 ms pause before
// every request, the wire time of every frame both ways, and the card's write times.
//
//   tessel_timing [--page-write-ms N (default 10)] [--repeat N (default 3)]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_panel.h"
#include "bench/paced_link.h"
#include "bench/paced_port.h"
#include "bench/press_chains.h"
#include "card/vexa_lib.h"
#include "personalisation/installation.h"
#include "reader/clock.h"
#include "simulator/simulated_card.h"
#include "simulator/simulated_reader.h"

namespace {

using namespace tessel;
using bench::PacedPort;

constexpr uint32_t kBaud = bench::kPacedBaud;
// Pause before each request, counted into the floor once per request.
constexpr double kPauseMs = 20.0;

// Adds up the length of every trace line without showing it, so the trace text is still built
// during timing.
class DiscardingView final : public LinkView {
  public:
    void ShowLinkStatus(std::string_view) override {}
    void AddTraceLine(std::string_view line) override { characters += line.size(); }
    size_t characters = 0;
};

// Ratio is measured over floor. A press with no requests and no page writes has a floor of 0, and
// the division then gives infinity or NaN.
struct Timing {
    uint64_t Exchanges = 0;
    double FloorMs = 0;
    double MeasuredMs = 0;
    [[nodiscard]] double Ratio() const { return MeasuredMs / FloorMs; }
};

}  // namespace

int main(int argc, char** argv) {
    const uint32_t pageWriteMs = bench::Option(argc, argv, "--page-write-ms", 10);
    // At least one repetition, so every press has a median to print.
    const uint32_t repeat = std::max<uint32_t>(1, bench::Option(argc, argv, "--repeat", 3));

    DiscardingView view;
    bench::PacedLink link(pageWriteMs, view);
    sim::SimulatedReader& reader = link.Reader;
    bench::PacedPort& port = link.Port;
    TVexaLib& lib = link.Lib;
    bench::BenchPanel panel;
    const Installation settings = DefaultInstallation();
    if (!link.Found()) {
        std::fprintf(stderr, "tessel_timing: the simulated reader was not found\n");
        return 1;
    }

    // runs[press][repetition]
    std::vector<std::vector<Timing>> runs;
    std::vector<const char*> labels;
    // Labels follow chain order, the same order in which the timing loop advances index, so
    // runs[i] belongs to labels[i].
    for (const auto& chain : bench::PressChains())
        for (const auto& press : chain) labels.push_back(press.Label);
    runs.resize(labels.size());

    for (uint32_t r = 0; r < repeat; ++r) {
        size_t index = 0;
        for (const auto& chain : bench::PressChains()) {
            // Each chain starts on a fresh empty card; later presses in a chain depend on the card
            // the earlier ones left.
            reader.LayCard(std::make_unique<sim::UltralightC>());
            for (const auto& press : chain) {
                // Clearing the reader's requests and the port's count limits both to this one
                // press.
                reader.ClearRequests();
                port.ResetCount();
                const auto start = std::chrono::steady_clock::now();
                const Outcome outcome = press.Run(CardDesk{lib, panel, settings});
                const auto end = std::chrono::steady_clock::now();
                // A failed press ends the program with 1, printing the panel's last message.
                if (outcome != Outcome::Success) {
                    std::fprintf(stderr, "tessel_timing: %s failed: %s\n", press.Label,
                                 panel.LastMessage.c_str());
                    return 1;
                }
                const PacedPort::Traffic& t = port.Counted();
                uint64_t pageWrites = 0;
                // Page writes are the requests with command 0x52, each charged pageWriteMs in the
                // floor.
                for (const auto& request : reader.Requests())
                    pageWrites += request.Command == 0x52 ? 1 : 0;
                Timing timing;
                timing.Exchanges = t.Requests;
                // E.g. 10 requests, 300 bytes both ways and 4 page writes at 10 ms: 200 ms of
                // pauses + 300 × 10 × 1000 / 115200 ≈ 26.0 ms on the wire + 40 ms = 266.0 ms.
                timing.FloorMs =
                    static_cast<double>(t.Requests) * kPauseMs +
                    static_cast<double>(t.RequestBytes + t.ReplyBytes) * 10.0 * 1000.0 / kBaud +
                    static_cast<double>(pageWrites * pageWriteMs);
                timing.MeasuredMs = std::chrono::duration<double, std::milli>(end - start).count();
                runs[index++].push_back(timing);
            }
        }
    }

    std::printf(
        "Whole operations against the protocol floor: %u baud, 10 bits per byte, %u ms per card "
        "page "
        "write, median of %u runs\n\n",
        kBaud, pageWriteMs, repeat);
    std::printf("%-32s %9s %10s %12s %7s\n", "press", "exchanges", "floor ms", "measured ms",
                "ratio");
    double worst = 0, floorSum = 0, measuredSum = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        auto& r = runs[i];
        // Sorting by ratio picks the run with the middle ratio, and its floor and measured time
        // are printed together. With an even repeat it takes the upper middle, e.g. r[2] of 4.
        std::sort(r.begin(), r.end(),
                  [](const Timing& a, const Timing& b) { return a.Ratio() < b.Ratio(); });
        const Timing& median = r[r.size() / 2];
        worst = std::max(worst, median.Ratio());
        floorSum += median.FloorMs;
        measuredSum += median.MeasuredMs;
        std::printf("%-32s %9llu %10.1f %12.1f %7.4f\n", labels[i],
                    static_cast<unsigned long long>(median.Exchanges), median.FloorMs,
                    median.MeasuredMs, median.Ratio());
    }
    // Sums of the medians; the ratio shown is the ratio of the sums, not a mean of the per-press
    // ratios.
    std::printf("%-32s %9s %10.1f %12.1f %7.4f\n", "all presses", "", floorSum, measuredSum,
                measuredSum / floorSum);
    // Met when the worst median ratio is at most 1.05; the program returns 0 either way.
    std::printf("\nworst ratio %.4f (goal <= 1.05): %s\n", worst,
                worst <= 1.05 ? "met" : "NOT met");
    return 0;
}
