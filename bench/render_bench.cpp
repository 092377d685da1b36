// Renderer benchmarks: realistic item descriptions in MB/s, and the table
// drawer on single cells of many words (time and peak memory).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <random>
#include <string>
#include <vector>

#include "app/render/render.h"
#include "app/render/table.h"

namespace {

// A description of the kind feeds carry: paragraphs with links and
// emphasis, a list, a small table, Cyrillic and CJK text.
std::string realisticDescription(int variant) {
  std::string s;
  s += "<p>The city council on <b>Tuesday</b> approved the <a href=\"https://example.org/budget/"
       "2024\">revised budget</a> for the coming year, after a debate that lasted well into the "
       "night. Members argued over <em>road repairs</em>, library hours and the new bus line.</p>";
  s += "<p>Городской совет во вторник утвердил <strong>пересмотренный бюджет</strong> на "
       "следующий год. Дискуссия продолжалась до поздней ночи; депутаты спорили о ремонте дорог "
       "и <a href=\"https://example.org/ru/bus\">новом автобусном маршруте</a>.</p>";
  s += "<ul><li>Road repairs: <b>12.5 million</b></li><li>Libraries: 3.1 million</li>"
       "<li>Public transport: 8.9 million</li><li>Парки и скверы: 1,2 млн</li></ul>";
  s += "<table><thead><tr><th>Item</th><th>2023</th><th>2024</th></tr></thead><tbody>"
       "<tr><td>Road repairs</td><td>10.0</td><td>12.5</td></tr>"
       "<tr><td>Libraries</td><td>2.9</td><td>3.1</td></tr>"
       "<tr><td>Public transport and the new bus line</td><td>7.0</td><td>8.9</td></tr>"
       "</tbody></table>";
  s += "<p>市議会は火曜日、来年度の修正予算案を承認した。道路補修、図書館の開館時間、"
       "新しいバス路線をめぐって議論は深夜まで続いた。</p>";
  s += "<blockquote>We will keep the libraries open on Sundays, said the mayor, who promised a "
       "report on the bus line before the summer.</blockquote>";
  s += "<p>Read more: <a href=\"https://example.org/news/" + std::to_string(variant) +
       "\">full story</a>.</p>";
  return s;
}

void BM_RenderRealistic(benchmark::State& state) {
  std::string in = realisticDescription(1);
  for (auto _ : state) {
    auto r = render::renderHtml(in);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["input_bytes"] = static_cast<double>(in.size());
}
BENCHMARK(BM_RenderRealistic);

// The same description in the classic layout (0) and in the tidy one
// wrapped to 79 columns (1).
void BM_RenderRealisticLayout(benchmark::State& state) {
  std::string in = realisticDescription(1);
  render::Options o;
  if (state.range(0) == 1) {
    o.layout = render::Layout::kTidy;
    o.wrap = 79;
  }
  for (auto _ : state) {
    auto r = render::renderHtml(in, o);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.SetLabel(state.range(0) == 1 ? "tidy, wrap 79" : "classic");
}
BENCHMARK(BM_RenderRealisticLayout)->Arg(0)->Arg(1);

// Descriptions cut off at every length (inside tags, attribute values and
// character references), as feeds that cut at a fixed size give them.
void BM_RenderCutOff(benchmark::State& state) {
  std::string full;
  for (int v = 0; v < 4; ++v) full += realisticDescription(v) + "<p>Fish &amp; chips &notin; the budget &copy;</p>";
  std::vector<std::string> cut;
  for (std::size_t n = 200; n < full.size(); n += 97) cut.push_back(full.substr(0, n));
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& d : cut) {
      auto r = render::renderHtml(d);
      benchmark::DoNotOptimize(r);
      bytes += d.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RenderCutOff);

// A description dense with references that MyHTML reads wrongly where they
// end a text ("&noti<"), each fed to the parser on its own.
void BM_RenderDenseReferences(benchmark::State& state) {
  std::string d;
  while (d.size() < 1000000) d += "a&noti<b>x&notin</b> ";
  for (auto _ : state) {
    auto r = render::renderHtml(d);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_RenderDenseReferences)->Unit(benchmark::kMillisecond);

// A realistic description without the table: the renderer's own speed.
void BM_RenderProse(benchmark::State& state) {
  std::string in;
  for (int k = 0; k < 20; ++k)
    in += "<p>Paragraph <b>" + std::to_string(k) +
          "</b> with a <a href=\"https://example.org/x\">link</a>, некоторый русский текст "
          "and 日本語のテキスト, followed by more words to make it a realistic length.</p>";
  for (auto _ : state) {
    auto r = render::renderHtml(in);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_RenderProse);

std::string words(std::size_t n, unsigned seed) {
  static const char* kWords[] = {"the", "budget", "of", "a", "council", "approved",
                                 "revised", "library", "transport", "and", "road"};
  std::mt19937 rng(seed);
  std::string s;
  for (std::size_t k = 0; k < n; ++k) {
    if (k) s += ' ';
    s += kWords[rng() % (sizeof kWords / sizeof *kWords)];
  }
  return s;
}

double peakRssMB() {
  struct rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// One body cell of state.range(0) words, drawn by the table drawer.
void BM_TableOneCell(benchmark::State& state) {
  render::TableCells cells;
  cells.rows.push_back({words(static_cast<std::size_t>(state.range(0)), 7)});
  for (auto _ : state) {
    std::string out = render::drawTable(cells, false);
    benchmark::DoNotOptimize(out);
  }
  state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_TableOneCell)->Arg(3000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same cell through the whole renderer (parse, walk, cell clean-up).
void BM_RenderOneCellTable(benchmark::State& state) {
  std::string in = "<table><tr><td>" + words(static_cast<std::size_t>(state.range(0)), 7) +
                   "</td></tr></table>";
  for (auto _ : state) {
    auto r = render::renderHtml(in);
    benchmark::DoNotOptimize(r);
  }
  state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_RenderOneCellTable)->Arg(3000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Hostile cell: many short words and one very wide word, which lifts the
// wrap limit to its width.
void BM_TableGiantWord(benchmark::State& state) {
  render::TableCells cells;
  std::string cell = words(static_cast<std::size_t>(state.range(0)), 9) + " " +
                     std::string(static_cast<std::size_t>(state.range(0)), 'x');
  cells.rows.push_back({cell});
  for (auto _ : state) {
    std::string out = render::drawTable(cells, false);
    benchmark::DoNotOptimize(out);
  }
  state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_TableGiantWord)->Arg(3000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A long quoted paragraph (state.range(0) words), broken into quoted lines.
void BM_RenderLongQuote(benchmark::State& state) {
  std::string in =
      "<blockquote>" + words(static_cast<std::size_t>(state.range(0)), 5) + "</blockquote>";
  for (auto _ : state) {
    auto r = render::renderHtml(in);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_RenderLongQuote)->Arg(100000)->Unit(benchmark::kMillisecond);

// Hostile markup: 20,000 nested elements of several kinds.
void BM_RenderDeepNesting(benchmark::State& state) {
  static const char* kOpen[] = {"<div>", "<blockquote>", "<b>", "<table><tr><td>"};
  std::string in;
  for (int k = 0; k < 20000; ++k) in += kOpen[state.range(0)];
  in += "deep";
  for (auto _ : state) {
    auto r = render::renderHtml(in);
    benchmark::DoNotOptimize(r);
  }
  state.SetLabel(kOpen[state.range(0)]);
}
BENCHMARK(BM_RenderDeepNesting)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Element-dense markup: state.range(0) MiB of "<i>x</i>". The parser's tree
// takes about 70 bytes per input byte; long descriptions are parsed in
// pieces, so the peak stays bounded. Run it alone for a meaningful peak.
void BM_RenderElementDense(benchmark::State& state) {
  std::string in;
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  while (in.size() < size) in += "<i>x</i>";
  for (auto _ : state) {
    auto r = render::renderHtml(in);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_RenderElementDense)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

// Text between tags the parser ignores: state.range(0) pieces of
// "x</span>" (100,000 pieces: 800 KB). The texts join into one text node;
// time and memory grow in proportion to the input. Run it alone for a
// meaningful peak.
void BM_RenderIgnoredTags(benchmark::State& state) {
  std::string in;
  for (std::int64_t k = 0; k < state.range(0); ++k) in += "x</span>";
  for (auto _ : state) {
    auto r = render::renderHtml(in);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_RenderIgnoredTags)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
