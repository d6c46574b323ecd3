#pragma once

#include <cstdlib>

// A promise of the code under test: a broken one ends the run, and libFuzzer keeps the input.
inline void Require(bool condition) {
    if (!condition)
        std::abort();
}
