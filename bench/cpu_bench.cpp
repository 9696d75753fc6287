// The CPU side of the program: the cipher, building and decoding frames, and one Execute,
// against a reader that answers at once (so no waiting is measured), plus the heap
// allocations each Execute makes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "bench/allocation_counter.h"
#include "bench/replay_port.h"
#include "card/triple_des.h"
#include "card/vexa_lib.h"
#include "reader/clock.h"
#include "reader/link_view.h"
#include "simulator/simulated_card.h"
#include "simulator/simulated_port.h"
#include "simulator/simulated_reader.h"

namespace {

using tessel::bench::Allocations;
using tessel::bench::ReplayPort;

constexpr uint8_t kKey[16] = {0x49, 0x45, 0x4D, 0x4B, 0x41, 0x45, 0x52, 0x42,
                              0x21, 0x4E, 0x41, 0x43, 0x55, 0x4F, 0x59, 0x46};

// Takes the status texts and trace lines as the window would, without the cost of showing them.
class DiscardingView final : public tessel::LinkView {
  public:
    void ShowLinkStatus(std::string_view text) override { benchmark::DoNotOptimize(text.data()); }
    void AddTraceLine(std::string_view line) override { benchmark::DoNotOptimize(line.data()); }
};

void ReportAllocations(benchmark::State& state, uint64_t before) {
    state.counters["allocs_per_call"] = benchmark::Counter(
        static_cast<double>(Allocations() - before) / static_cast<double>(state.iterations()));
}

void BM_DesBlock(benchmark::State& state) {
    uint8_t in[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    uint8_t out[8];
    for (auto _ : state) {
        tessel::DesBlock(in, out, key, 0);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DesBlock);

// The authentication's largest cipher step: 16 bytes of CBC encryption, six DES operations.
void BM_TripleDesCbc16(benchmark::State& state) {
    uint8_t data[16] = {};
    uint8_t iv[8] = {};
    for (auto _ : state) {
        tessel::TripleDesCbc(kKey, iv, data, 16, 1, 0);
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_TripleDesCbc16);

// One request built and one reply decoded: a read of four pages (1 byte out, 16 back).
void BM_ExchangeFrameRead(benchmark::State& state) {
    tessel::VirtualClock clock;
    ReplayPort port;
    uint8_t pages[16];
    for (int i = 0; i < 16; ++i) pages[i] = static_cast<uint8_t>(i * 17);
    port.AnswerWithData(pages, sizeof pages);
    (void)port.Open(1);
    tessel::TReaderLink link(port, clock);
    link.SendData[0] = 4;
    const uint64_t before = Allocations();
    for (auto _ : state) benchmark::DoNotOptimize(link.ExchangeFrame(0x51, 1, 50));
    ReportAllocations(state, before);
    port.Close();
}
BENCHMARK(BM_ExchangeFrameRead);

// The largest frames either way, every byte escaped: 251 data bytes out, 508 back.
void BM_ExchangeFrameWorstCase(benchmark::State& state) {
    tessel::VirtualClock clock;
    ReplayPort port;
    uint8_t answer[508];
    std::memset(answer, 0xFE, sizeof answer);
    port.AnswerWithData(answer, sizeof answer);
    (void)port.Open(1);
    tessel::TReaderLink link(port, clock);
    std::memset(link.SendData, 0xFF, tessel::TReaderLink::kMaxRequestData);
    const uint64_t before = Allocations();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            link.ExchangeFrame(0x4A, tessel::TReaderLink::kMaxRequestData, 50));
    ReportAllocations(state, before);
    port.Close();
}
BENCHMARK(BM_ExchangeFrameWorstCase);

// Execute as the card layer calls it, traced into a view with the card layer's key mask: a
// page write (17 bytes out, a status back) and a read (1 byte out, 16 back).
void BM_ExecuteTraced(benchmark::State& state) {
    const bool write = state.range(0) != 0;
    tessel::VirtualClock clock;
    ReplayPort port;
    uint8_t pages[16] = {};
    if (write)
        port.AnswerWithStatus(0x55);
    else
        port.AnswerWithData(pages, sizeof pages);
    (void)port.Open(1);
    DiscardingView view;
    tessel::TVexaLib lib(port, clock);
    lib.Form = &view;
    std::memset(lib.SendData, 0x5A, 17);
    lib.SendData[0] = write ? 44 : 4;  // a key page: its bytes are masked in the trace
    const uint8_t command = write ? 0x52 : 0x51;
    const uint32_t length = write ? 17 : 1;
    const uint64_t before = Allocations();
    for (auto _ : state) benchmark::DoNotOptimize(lib.Execute(command, length));
    ReportAllocations(state, before);
    port.Close();
}
BENCHMARK(BM_ExecuteTraced)->Arg(0)->Arg(1)->ArgName("write");

// Execute of a read against the in-process simulated reader and card, the simulator's own
// work (and allocations) included.
void BM_ExecuteSimulated(benchmark::State& state) {
    tessel::VirtualClock clock;
    tessel::sim::SimulatedReader reader;
    reader.LayCard(std::make_unique<tessel::sim::UltralightC>());
    tessel::sim::SimulatedPort port(clock);
    port.Attach(1, reader);
    DiscardingView view;
    tessel::TVexaLib lib(port, clock);
    lib.Form = &view;
    if (lib.SelectCard() != 0) state.SkipWithError("no card selected");
    lib.SendData[0] = 4;
    const uint64_t before = Allocations();
    for (auto _ : state) benchmark::DoNotOptimize(lib.Execute(0x51, 1));
    ReportAllocations(state, before);
    lib.Form = nullptr;
}
BENCHMARK(BM_ExecuteSimulated);

}  // namespace

BENCHMARK_MAIN();
