// The stages of a feed's run that the other benchmarks do not cover: the
// fetch of a large body over loopback HTTP, the preparation of items
// (description decoding, rendering, replacements) on the run's thread and
// ahead on the shared preparing threads, and the two sinks' writes.
//
// Workload: the shape of bench/workload.py's big feed, an RSS feed whose
// items carry about 2 KB of escaped HTML each (paragraphs, a list, a quote,
// a small table in every fourth item), mixed ASCII and Cyrillic words.
// BM_HttpGet fetches 24 MB; the other benchmarks use 2,000 items.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/config/config.h"
#include "app/feed/fetch.h"
#include "app/item/item_preparer.h"
#include "app/item/process_item.h"
#include "app/net/http.h"
#include "app/sinks/sinks.h"

namespace {

const char* const kWords[] = {"feed",   "gateway", "echomail", "packet", "node",  "point",  "zone",
                              "network", "message", "tosser",  "area",   "новости", "сеть", "узел"};

std::string words(unsigned& seed, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    if (i) s += ' ';
    s += kWords[(seed >> 16) % std::size(kWords)];
  }
  return s;
}

std::string escape(const std::string& html) {
  std::string e;
  for (char c : html) {
    if (c == '<') e += "&lt;";
    else if (c == '>') e += "&gt;";
    else if (c == '&') e += "&amp;";
    else e += c;
  }
  return e;
}

std::string rssFeed(int items) {
  unsigned seed = 1;
  std::string f = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>bench</title>";
  for (int i = 0; i < items; ++i) {
    std::string html = "<p>" + words(seed, 40) + " <a href=\"http://example.org/" + std::to_string(i) + "\">link</a>.</p>" +
                       "<p><b>" + words(seed, 6) + "</b> " + words(seed, 50) + "</p><ul>";
    for (int k = 0; k < 4; ++k) html += "<li>" + words(seed, 8) + "</li>";
    html += "</ul><blockquote>" + words(seed, 30) + "</blockquote>";
    if (i % 4 == 0) {
      html += "<table><tr><th>Node</th><th>Sysop</th></tr>";
      for (int k = 0; k < 4; ++k) html += "<tr><td>2:5020/" + std::to_string(k) + "</td><td>" + words(seed, 1) + "</td></tr>";
      html += "</table>";
    }
    html += "<p>" + words(seed, 45) + "</p>";
    f += "<item><title>item " + std::to_string(i) + ": " + words(seed, 6) + "</title><link>http://example.org/" +
         std::to_string(i) + "</link><guid>g" + std::to_string(i) + "</guid><pubDate>Fri, 01 Mar 2024 " +
         (i / 3600 % 24 < 10 ? "0" : "") + std::to_string(i / 3600 % 24) + ":" + (i / 60 % 60 < 10 ? "0" : "") +
         std::to_string(i / 60 % 60) + ":" + (i % 60 < 10 ? "0" : "") + std::to_string(i % 60) +
         " +0000</pubDate><description>" + escape(html) + "</description></item>\n";
  }
  return f + "</channel></rss>";
}

// --- fetch ------------------------------------------------------------------

void BM_HttpGet(benchmark::State& state) {
  const std::string body = rssFeed(10000);
  httplib::Server svr;
  svr.Get("/big.xml", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/rss+xml");
  });
  int port = svr.bind_to_any_port("127.0.0.1");
  std::thread t([&] { svr.listen_after_bind(); });
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/big.xml";
  for (auto _ : state) {
    auto reply = net::httpGet(url);
    if (!reply || reply->body.size() != body.size()) state.SkipWithError("fetch failed");
    benchmark::DoNotOptimize(reply);
  }
  svr.stop();
  t.join();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
  state.counters["body_MB"] = double(body.size()) / 1e6;
}
BENCHMARK(BM_HttpGet)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- preparation ------------------------------------------------------------

struct Prepared {
  app::config cfg;
  feeds::FetchedFeed feed;
  std::vector<const feeds::Item*> items;
};

const Prepared& bench2000() {
  static const Prepared p = [] {
    Prepared r;
    auto cfg = app::decodeConfig("from_addr: 2:5020/1\ninbound_dir: /tmp\nfeeds:\n"
                                 "  - url: http://127.0.0.1/\n    timestamp_file: /tmp/x.ts\n    echo: BENCH\n");
    if (!cfg || !cfg->validate()) std::abort();
    r.cfg = std::move(*cfg);
    auto feed = feeds::parseFeed("http://127.0.0.1/", rssFeed(2000));
    if (!feed) std::abort();
    r.feed = std::move(*feed);
    for (const auto& it : r.feed.items) r.items.push_back(&it);
    return r;
  }();
  return p;
}

// Every item prepared in order; arg 0 on this thread, arg 1 ahead on the
// shared preparing threads (one per processor) while this thread only takes.
void BM_PrepareItems(benchmark::State& state) {
  const Prepared& p = bench2000();
  const bool ahead = state.range(0) == 1;
  for (auto _ : state) {
    app::ItemPreparer prep(p.cfg.Feeds[0], p.cfg.replacer.get(), p.items, ahead);
    for (std::size_t k = 0; k < p.items.size(); ++k) benchmark::DoNotOptimize(prep.next());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.items.size()));
}
BENCHMARK(BM_PrepareItems)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- sinks ------------------------------------------------------------------

// The articles of the 2,000 items, written by the digest sink (arg 0) or the
// packet sink (arg 1, one packet, synced at Close as in a run) into a
// scratch directory; the files are removed between iterations.
void BM_SinkWrite(benchmark::State& state) {
  const Prepared& p = bench2000();
  static const app::UrlShortener shortener("http://127.0.0.1:1/");  // never called: no shortening
  std::vector<app::article> articles;
  for (const auto* it : p.items)
    articles.push_back(app::finishItem(p.cfg.Feeds[0], *it, app::prepareItem(p.cfg.Feeds[0], *it, nullptr), shortener));
  char tmpl[] = "/tmp/qvbenchXXXXXX";
  if (::mkdtemp(tmpl) == nullptr) std::abort();
  const std::string dir = tmpl;
  app::config cfg = p.cfg;
  cfg.InboundDir = dir;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto sink = state.range(0) == 0 ? app::newFileSink(dir + "/digest.txt") : app::newPktSink(cfg, cfg.Feeds[0]);
    for (const auto& a : articles)
      if (!sink->Write(a)) state.SkipWithError("write failed");
    if (!sink->Close()) state.SkipWithError("close failed");
    state.PauseTiming();
    bytes = 0;
    for (const auto& a : articles) bytes += a.text.size() + a.subj.size() + a.url.size();
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
    state.ResumeTiming();
  }
  ::rmdir(dir.c_str());
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(articles.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_SinkWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
