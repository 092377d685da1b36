/*
 * Keeps one process-wide 64-bit Mersenne Twister behind a mutex. The first call to seed() creates
 * it and seeds it from the clock, and both randUint32 and the test reseed call seed() first, so
 * either may run first.
 */
#include "ftn/random.h"

#include <chrono>
#include <mutex>
#include <random>

#include "base/mutex.h"

namespace ftn {

namespace {

struct Source {
  base::Mutex mu;
  std::mt19937_64 gen GUARDED_BY(mu);
};

Source& seed() {
  // C++ runs this static initialiser once, even under concurrent first calls; the Source is never
  // deleted.
  static Source* s = [] {
    auto* src = new Source;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    base::MutexLock lock(src->mu);
    src->gen.seed(static_cast<std::uint64_t>(ns));
    return src;
  }();
  return *s;
}

}  // namespace

std::uint32_t randUint32() {
  Source& s = seed();
  std::uint64_t v;
  {
    base::MutexLock lock(s.mu);
    v = s.gen();
  }
  std::uint64_t draw63 = v >> 1;               // non-negative 63-bit value
  // Dropping the low bit, then 31 more, leaves the generator's top 32 bits; for example, v = 2^63
  // gives draw63 = 2^62 and a result of 2^31.
  return static_cast<std::uint32_t>(draw63 >> 31);  // its upper 32 bits
}

void reseedRandomForTesting(std::uint64_t v) {
  Source& s = seed();
  base::MutexLock lock(s.mu);
  s.gen.seed(v);
}

}  // namespace ftn
