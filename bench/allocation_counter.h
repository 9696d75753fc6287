#pragma once

#include <cstdint>

namespace tessel::bench {

// Heap allocations made through operator new since the program started (the benchmark
// program replaces the global operator new to count them).
[[nodiscard]] uint64_t Allocations();

}  // namespace tessel::bench
