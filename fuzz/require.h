#pragma once

#include <cstdio>
#include <cstdlib>

namespace tessel::fuzz {

// A broken promise of the code under test: libFuzzer keeps the input that caused it.
inline void Require(bool holds, const char* promise) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", promise);
    std::abort();
}

}  // namespace tessel::fuzz
