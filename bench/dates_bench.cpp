// Date reader throughput. Items/s is dates read per second on one thread.
//
//   bench/dates_bench                      all cases
//   bench/dates_bench --benchmark_filter=Worst   the slowest single text
//
// Cases: the two common feed forms (RFC 1123 with a numeric zone, RFC 3339),
// a form near the end of the first list, a second-list form whose
// abbreviation names a database zone, texts no form reads, and a text at the
// length limit. Worst times every sample once and reports the slowest.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/dates/dates.h"

namespace {

double threadCpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

void readAll(benchmark::State& state, const std::vector<std::string>& texts) {
  std::size_t ok = 0;
  for (auto _ : state)
    for (const auto& t : texts) {
      auto r = dates::parseDate(t);
      ok += r.has_value();
      benchmark::DoNotOptimize(r);
    }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
  state.counters["read"] = static_cast<double>(ok) / static_cast<double>(state.iterations());
}

// Distinct days and times so that nothing is answered from one cached value.
std::vector<std::string> rfc1123z() {
  std::vector<std::string> v;
  const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 100; ++i)
    v.push_back(std::string(days[i % 7]) + ", " + (i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1) +
                " " + months[i % 12] + " 20" + std::to_string(10 + i % 15) + " " +
                (i % 24 < 10 ? "0" : "") + std::to_string(i % 24) + ":05:09 " + (i % 2 ? "+0300" : "-0500"));
  return v;
}

std::vector<std::string> rfc3339() {
  std::vector<std::string> v;
  for (int i = 0; i < 100; ++i)
    v.push_back("20" + std::to_string(10 + i % 15) + "-" + (i % 12 < 9 ? "0" : "") +
                std::to_string(i % 12 + 1) + "-1" + std::to_string(i % 10) + "T1" + std::to_string(i % 10) +
                ":05:09" + (i % 3 == 0 ? "Z" : i % 3 == 1 ? "+03:00" : ".123-05:00"));
  return v;
}

void BM_Rfc1123NumericZone(benchmark::State& state) { readAll(state, rfc1123z()); }
void BM_Rfc3339(benchmark::State& state) { readAll(state, rfc3339()); }
void BM_LateReaderForm(benchmark::State& state) {
  readAll(state, {"12-25-2023", "03/07/2023 - 14:05", "07.03.2023 +0300", "12/25/2023 - 14:05"});
}
void BM_ZoneNameForm(benchmark::State& state) {
  readAll(state, {"Tue, 7 Mar 2023 14:05:09 EST", "Tue, 7 Mar 2023 14:05:09 CET",
                  "03/07/2023 14:05:09 MSK"});
}
void BM_Unreadable(benchmark::State& state) {
  readAll(state, {"Tue, 07 Mar 2023 14:05:09 bogus", "2023-03-07 14:05:09 somewhere",
                  "yesterday", "12/25/2023 14:05:09 PM later", "Tuesday, March 7, 2023 at noon"});
}
void BM_LengthLimit(benchmark::State& state) {
  std::string t = "Tue, 07 Mar 2023 14:05:09." + std::string(dates::kMaxDateLength - 33, '1') + " EST";
  readAll(state, {t});
}
void BM_TryTimeParse(benchmark::State& state) {
  auto texts = rfc1123z();
  for (auto _ : state)
    for (const auto& t : texts) benchmark::DoNotOptimize(dates::tryTimeParse(t));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}

// The slowest text among samples of every shape, in microseconds of thread
// CPU time: each text is timed in several rounds of many repetitions and the
// best round counts, so that other load on the machine does not show.
void BM_Worst(benchmark::State& state) {
  std::vector<std::string> texts = rfc1123z();
  for (const auto& t : rfc3339()) texts.push_back(t);
  for (const char* t : {"12-25-2023", "Tue, 7 Mar 2023 14:05:09 EST", "Tue, 07 Mar 2023 14:05:09 bogus",
                        "Wednesday, September 27, 2023 11:59:59 PM", "03/07/2023 14:05:09 QQT",
                        "Tue, 7 Mar 2023 14:05:09 GMT+3", "mon,7 Mar 2023 14:05:09 QQT",
                        "Sat, 07 Oct 2023 14:05:09 XQZT", "September 7, 2023 2:05:09 PM NOPE",
                        "1234567890123456789012345678901234567890"})
    texts.push_back(t);
  texts.push_back("Tue, 07 Mar 2023 14:05:09." + std::string(dates::kMaxDateLength - 33, '1') + " EST");
  texts.push_back("Tue, 07 Mar 2023 14:05:09 +" + std::string(dates::kMaxDateLength - 28, '0'));
  double worst = 0;
  std::string worstText;
  for (auto _ : state) {
    for (const auto& t : texts) {
      constexpr int kReps = 200;
      double best = 1e9;
      for (int round = 0; round < 5; ++round) {
        double start = threadCpuMicros();
        for (int i = 0; i < kReps; ++i) benchmark::DoNotOptimize(dates::parseDate(t));
        best = std::min(best, (threadCpuMicros() - start) / kReps);
      }
      if (best > worst) {
        worst = best;
        worstText = t;
      }
    }
  }
  state.counters["worst_us"] = worst;
  state.SetLabel(worstText.substr(0, 40));
}

BENCHMARK(BM_Rfc1123NumericZone);
BENCHMARK(BM_Rfc3339);
BENCHMARK(BM_LateReaderForm);
BENCHMARK(BM_ZoneNameForm);
BENCHMARK(BM_Unreadable);
BENCHMARK(BM_LengthLimit);
BENCHMARK(BM_TryTimeParse);
BENCHMARK(BM_Worst)->Iterations(3);

}  // namespace
