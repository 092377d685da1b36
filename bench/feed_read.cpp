// Reading a realistic large RSS feed into items: 10,000 items, each with a
// title, link, guid, pubDate, a Dublin Core creator and about 2 KB of HTML
// in the description (every other item escaped, the rest in CDATA).
//
// Measured (RelWithDebInfo, GCC 12, one core of a shared 2-core machine at a
// load of 4, 23.6 MB feed): BM_ReadRss about 770 MB/s (29 ms per feed);
// BM_ParseFeed, which adds detection, dates and the sort and leaves the
// descriptions in the document (as a run reads the feed), about 990 MB/s.
// Before the 16-bytes-at-a-time UTF-8 check and the single decoding of the
// body, BM_ReadRss and a parse that decoded every description: 385 and
// 290 MB/s.
#include <benchmark/benchmark.h>

#include <string>

#include "app/xml/charref.h"
#include "app/feed/fetch.h"
#include "app/feed/readers_internal.h"

namespace {

std::string paragraph(int i, bool escaped) {
  std::string p =
      "<p>Paragraph " + std::to_string(i) +
      " of the article, with <a href=\"https://news.example/articles/2024/03/story-" + std::to_string(i) +
      "?utm_source=rss&utm_medium=feed\">a link</a>, some <b>bold</b> and <i>italic</i> words, "
      "a quote &laquo;like this&raquo; and an em dash &mdash; in between. "
      "Текст на русском языке тоже встречается в лентах.</p>\n";
  if (!escaped) return p;
  std::string e;
  for (char c : p) {
    if (c == '<') e += "&lt;";
    else if (c == '>') e += "&gt;";
    else if (c == '&') e += "&amp;";
    else if (c == '"') e += "&quot;";
    else e += c;
  }
  return e;
}

const std::string& bigFeed() {
  static const std::string feed = [] {
    std::string f =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:atom=\"http://www.w3.org/2005/Atom\">\n"
        "<channel><title>Big feed</title><link>https://news.example/</link>\n";
    for (int i = 0; i < 10000; ++i) {
      bool escaped = i % 2 == 0;
      std::string html;
      while (html.size() < 2000) html += paragraph(i, escaped);
      f += "<item>\n  <title>Story number " + std::to_string(i) + " &amp; more</title>\n"
           "  <link>https://news.example/articles/" + std::to_string(i) + "</link>\n"
           "  <guid isPermaLink=\"false\">news-" + std::to_string(i) + "</guid>\n"
           "  <dc:creator>Reporter " + std::to_string(i % 17) + "</dc:creator>\n"
           "  <pubDate>Tue, 07 Mar 2023 14:" + (i % 60 < 10 ? "0" : "") + std::to_string(i % 60) + ":09 +0300</pubDate>\n"
           "  <description>" + (escaped ? html : "<![CDATA[" + html + "]]>") + "</description>\n"
           "</item>\n";
    }
    f += "</channel></rss>\n";
    return f;
  }();
  return feed;
}

void BM_ReadRss(benchmark::State& state) {
  const std::string& feed = bigFeed();
  for (auto _ : state) {
    auto items = feeds::readRss(feed);
    if (!items || items->size() != 10000) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(items);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(feed.size()));
  state.counters["feed_MB"] = double(feed.size()) / 1e6;
}
BENCHMARK(BM_ReadRss)->Unit(benchmark::kMillisecond);

// Detection, reading, the date checks, the re-read and the sort, with the
// descriptions left in the document (as a run reads it): they are decoded
// later, item by item, on the threads that render them.
void BM_ParseFeed(benchmark::State& state) {
  const std::string& feed = bigFeed();
  for (auto _ : state) {
    auto parsed = feeds::parseFeed("https://news.example/rss", feed);
    if (!parsed || parsed->items.size() != 10000) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(feed.size()));
}
BENCHMARK(BM_ParseFeed)->Unit(benchmark::kMillisecond);

void BM_DecodeCharRefs(benchmark::State& state) {
  std::string text;
  while (text.size() < 1 << 20) text += paragraph(1, true);
  for (auto _ : state) benchmark::DoNotOptimize(xml::decodeCharRefs(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DecodeCharRefs);

// Hostile Atom content: one entry whose xhtml summary nests state.range(0)
// divs (120,000 make a 0.6 MB feed), under an xml:base so that both the div
// unwrapping and the URL rewriting parse it. The HTML parser's depth cap
// keeps this linear; before the Atom reader used the shared parser wrapper
// it took 25-36 s at 120,000 and 106 s at 200,000.
void BM_ReadAtomNestedDivs(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string feed = R"(<feed xmlns="http://www.w3.org/2005/Atom" xml:base="http://h/"><entry><summary type="xhtml">)";
  for (int i = 0; i < n; ++i) feed += "<div>";
  feed += "<a href=\"x\">deep</a>";
  for (int i = 0; i < n; ++i) feed += "</div>";
  feed += "</summary><updated>2024-01-01T00:00:00Z</updated></entry></feed>";
  for (auto _ : state) {
    auto items = feeds::readAtom(feed);
    benchmark::DoNotOptimize(items);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * feed.size()));
}
BENCHMARK(BM_ReadAtomNestedDivs)->Arg(20000)->Arg(120000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
