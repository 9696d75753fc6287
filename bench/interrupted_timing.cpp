// What finishing or undoing an interrupted card costs, in real time: the card lifted off after
// each page write of every card-making operation and of the removal in turn, then the same
// button pressed again, the removal, and the identification, each timed on the line of
// tessel_timing (115200 baud, 20 ms pause before every request, the card's page write time).
// Reports the slowest press of each kind against the goal of 3 s.
//
//   tessel_interrupted_timing [--page-write-ms N (default 10)]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "bench/bench_panel.h"
#include "bench/paced_link.h"
#include "bench/paced_port.h"
#include "card/vexa_lib.h"
#include "personalisation/installation.h"
#include "personalisation/operations.h"
#include "reader/clock.h"
#include "simulator/simulated_card.h"
#include "simulator/simulated_reader.h"

namespace {

using namespace tessel;
using Operation = Outcome (*)(const CardDesk&);

// The rate PacedLink switches the reader to; used here only in the printed heading.
constexpr uint32_t kBaud = bench::kPacedBaud;
constexpr double kGoalMs = 3000.0;

// Drops status texts and trace lines, so showing them adds nothing to the measured times.
class DiscardingView final : public LinkView {
  public:
    void ShowLinkStatus(std::string_view) override {}
    void AddTraceLine(std::string_view) override {}
};

sim::UltralightC CopyOf(const sim::UltralightC& card) {
    sim::UltralightC copy;
    for (uint8_t p = 0; p < sim::UltralightC::kPages; ++p) copy.SetPage(p, card.Page(p));
    return copy;
}

// The slowest press of one kind, with its request count and the write after which the card was
// lifted. Take replaces all three only on a strictly longer time, so a tie keeps the earlier n.
struct Worst {
    double Ms = 0;
    uint64_t Exchanges = 0;
    int AfterWrite = 0;
    void Take(double ms, uint64_t exchanges, int n) {
        if (ms > Ms) *this = {ms, exchanges, n};
    }
};

struct Row {
    const char* Name;
    // Null for the making rows, which run on an empty card.
    Operation Make;  // run on an empty card first, for the removal rows
    Operation Run;
};

}  // namespace

int main(int argc, char** argv) {
    const uint32_t pageWriteMs = bench::Option(argc, argv, "--page-write-ms", 10);
    DiscardingView view;
    bench::PacedLink link(pageWriteMs, view);
    sim::SimulatedReader& reader = link.Reader;
    bench::PacedPort& port = link.Port;
    TVexaLib& lib = link.Lib;
    bench::BenchPanel panel;
    const Installation settings = DefaultInstallation();
    // Found runs Execute(0x00, 0) and also needs the port to have ended at 115200 baud; without
    // both the program exits with 1 before timing anything.
    if (!link.Found()) {
        std::fprintf(stderr, "tessel_interrupted_timing: the simulated reader was not found\n");
        return 1;
    }
    const CardDesk desk{lib, panel, settings};
    // Lays a fresh copy of the given card on the reader, resets the port count, and times one
    // operation in wall-clock milliseconds. The request count comes back through count. The
    // outcome is ignored, so a failing press is timed like any other.
    const auto press = [&](Operation operation, const sim::UltralightC& card, uint64_t& count) {
        reader.LayCard(std::make_unique<sim::UltralightC>(card));
        port.ResetCount();
        const auto start = std::chrono::steady_clock::now();
        (void)operation(desk);
        const auto end = std::chrono::steady_clock::now();
        count = port.Counted().Requests;
        return std::chrono::duration<double, std::milli>(end - start).count();
    };

    const Row rows[] = {
        {"programming card", nullptr, MakeProgrammingCard},
        {"system card", nullptr, MakeSystemCard},
        {"working card", nullptr, MakeWorkingCard},
        {"remove (programming card)", MakeProgrammingCard, RemoveCard},
        {"remove (system card)", MakeSystemCard, RemoveCard},
        {"remove (working card)", MakeWorkingCard, RemoveCard},
    };
    std::printf(
        "Interrupted cards: lifted after each page write, then pressed again, removed, identified;"
        "\n%u baud, %u ms per card page write; the slowest press of each kind (goal <= %.0f ms)"
        "\n\n",
        kBaud, pageWriteMs, kGoalMs);
    std::printf("%-28s %26s %26s %26s\n", "interrupted run", "same button again", "remove",
                "identify");
    double worstAll = 0;
    for (const Row& row : rows) {
        sim::UltralightC start;
        uint64_t ignored = 0;
        // For the removal rows, the card kind is made first; this press's time and count are
        // thrown away.
        if (row.Make != nullptr) (void)press(row.Make, start, ignored);
        const sim::UltralightC clean = CopyOf(start);
        (void)press(row.Run, clean, ignored);
        const int writes = static_cast<int>(clean.WriteCount());
        Worst again, removal, identify;
        // One interrupted run for each n from 1 to writes - 1. Each run lifts the card after its
        // nth page write and then measures the three follow-up presses.
        for (int n = 1; n < writes; ++n) {
            const sim::UltralightC card = CopyOf(start);
            reader.LayCard(std::make_unique<sim::UltralightC>(card));
            reader.TakeCardAfterWrites(n);
            (void)row.Run(desk);
            uint64_t count = 0;
            // Each follow-up press gets its own copy of card, so no press sees another's writes.
            double ms = press(row.Run, CopyOf(card), count);
            again.Take(ms, count, n);
            ms = press(RemoveCard, CopyOf(card), count);
            removal.Take(ms, count, n);
            ms = press(IdentifyCard, CopyOf(card), count);
            identify.Take(ms, count, n);
        }
        // One table cell, e.g. a worst of 812.4 ms over 37 requests after write 5 prints as "
        // 812.4 ms  37 ex (w5)".
        const auto cell = [](const Worst& w) {
            char text[64];
            std::snprintf(text, sizeof text, "%7.1f ms %3llu ex (w%d)", w.Ms,
                          static_cast<unsigned long long>(w.Exchanges), w.AfterWrite);
            return std::string(text);
        };
        std::printf("%-28s %26s %26s %26s\n", row.Name, cell(again).c_str(), cell(removal).c_str(),
                    cell(identify).c_str());
        // The slowest of all three follow-ups across every row feeds the final verdict.
        worstAll = std::max({worstAll, again.Ms, removal.Ms, identify.Ms});
    }
    uint64_t count = 0;
    // Removing a never-written card, shown as a row of its own; it also counts toward the slowest.
    const double empty = press(RemoveCard, sim::UltralightC{}, count);
    std::printf("%-28s %26s %19.1f ms %3llu ex\n", "(remove an empty card)", "", empty,
                static_cast<unsigned long long>(count));
    worstAll = std::max(worstAll, empty);
    // Met when the slowest press is at most 3000 ms; the program returns 0 either way.
    std::printf("\nslowest %.1f ms (goal <= %.0f ms): %s\n", worstAll, kGoalMs,
                worstAll <= kGoalMs ? "met" : "NOT met");
    return 0;
}
