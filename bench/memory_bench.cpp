// Resident memory after 10,000 button presses against after 10: the program keeps nothing per
// press apart from the trace memo's text, which grows by design. The presses run the seven
// operations over and over on one simulated card, on a virtual clock so that they take no
// waiting.
//
//   tessel_memory [--memo] [--presses N (default 10000)]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "bench/bench_panel.h"
#include "bench/paced_port.h"
#include "bench/press_chains.h"
#include "card/vexa_lib.h"
#include "personalisation/installation.h"
#include "reader/clock.h"
#include "simulator/simulated_card.h"
#include "simulator/simulated_reader.h"

namespace {

using namespace tessel;

// The window's hidden memo keeps every trace line; without --memo the lines are only counted.
class MemoView final : public LinkView {
  public:
    explicit MemoView(bool keep) : keep_(keep) {}
    void ShowLinkStatus(std::string_view) override {}
    void AddTraceLine(std::string_view line) override {
        ++lines;
        if (!keep_) return;
        memo.append(line);
        memo.push_back('\n');
    }
    std::string memo;
    uint64_t lines = 0;

  private:
    bool keep_;
};

// VmRSS of this process in kB.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

struct Sample {
    long ResidentKb;
    size_t MemoBytes;
};

}  // namespace

int main(int argc, char** argv) {
    bool keepMemo = false;
    uint64_t presses = 10000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--memo") == 0) keepMemo = true;
        if (std::strcmp(argv[i], "--presses") == 0 && i + 1 < argc)
            presses = std::strtoull(argv[++i], nullptr, 10);
    }

    sim::SimulatedReader reader;
    reader.LayCard(std::make_unique<sim::UltralightC>());
    bench::PacedPort port(reader, /*paced=*/false);
    VirtualClock clock;
    MemoView view(keepMemo);
    bench::BenchPanel panel;
    const Installation settings = DefaultInstallation();
    TVexaLib lib(port, clock);
    lib.Form = &view;

    Sample early{};
    Sample warm{};
    uint64_t done = 0;
    uint64_t failures = 0;
    while (done < presses) {
        for (const auto& chain : bench::PressChains()) {
            for (const auto& press : chain) {
                if (done == presses) break;
                if (press.Run(CardDesk{lib, panel, settings}) != Outcome::Success) ++failures;
                // The reader's own record of requests is the simulator's, not the program's.
                reader.ClearRequests();
                if (++done == 10) early = {ResidentKb(), view.memo.size()};
                if (done == 1000) warm = {ResidentKb(), view.memo.size()};
            }
        }
    }
    const Sample late{ResidentKb(), view.memo.size()};

    std::printf(
        "Resident memory, %s trace memo: after 10 presses %ld kB (memo %zu bytes), after %llu "
        "presses "
        "%ld kB (memo %zu bytes); %llu trace lines, %llu failed presses\n",
        keepMemo ? "with the" : "without a", early.ResidentKb, early.MemoBytes,
        static_cast<unsigned long long>(presses), late.ResidentKb, late.MemoBytes,
        static_cast<unsigned long long>(view.lines), static_cast<unsigned long long>(failures));
    std::printf("after 1000 presses %ld kB (memo %zu bytes)\n", warm.ResidentKb, warm.MemoBytes);
    std::printf("ratio %.3f",
                static_cast<double>(late.ResidentKb) / static_cast<double>(early.ResidentKb));
    if (keepMemo) {
        const double lateWithout =
            static_cast<double>(late.ResidentKb) - static_cast<double>(late.MemoBytes) / 1024.0;
        const double earlyWithout =
            static_cast<double>(early.ResidentKb) - static_cast<double>(early.MemoBytes) / 1024.0;
        std::printf(", %.3f apart from the memo's text (%.0f kB against %.0f kB)",
                    lateWithout / earlyWithout, lateWithout, earlyWithout);
    }
    std::printf("\n");
    lib.Form = nullptr;
    return failures == 0 ? 0 : 1;
}
