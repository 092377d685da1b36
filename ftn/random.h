// The FTN library's shared random source.
//
// One pseudo-random generator for the whole library, seeded once from the
// clock (nanoseconds) at its first use. Every draw is made under one
// library-wide lock held for that single draw, so any thread may call it.
// Not cryptographic: unique file names come from exclusive creation and the
// exclusive rename, never from the generator alone.
#pragma once

#include <cstdint>

namespace ftn {

// A value uniformly distributed over the unsigned 32-bit range: the upper 32
// bits of a non-negative 63-bit draw. Thread-safe.
std::uint32_t randUint32();

// Restarts the generator from `s`, so that a test can predict the next draws.
// Thread-safe, but only meaningful while no other thread draws.
void reseedRandomForTesting(std::uint64_t s);

}  // namespace ftn
