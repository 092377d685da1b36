#include "app/run.h"

#include <optional>
#include <vector>

#include "app/feed/fetch.h"
#include "app/print_sink.h"
#include "app/process_item.h"
#include "app/sinks.h"
#include "app/timestamp.h"
#include "base/log.h"
#include "base/url_redact.h"

namespace app {

namespace {

// Counts the completion counter down when the run ends, however it ends.
class CountDown {
 public:
  explicit CountDown(std::latch& l) : l_(l) {}
  ~CountDown() { l_.count_down(); }

 private:
  std::latch& l_;
};

// Closes the sinks in the reverse order of their building, logging each
// failure. True when every sink closed cleanly.
bool closeSinks(const configFeed& feed, std::vector<std::unique_ptr<articleSink>>& sinks) {
  bool clean = true;
  for (auto it = sinks.rbegin(); it != sinks.rend(); ++it) {
    auto st = (*it)->Close();
    if (!st) {
      clean = false;
      base::logf("[{}] Failed to complete {}: {}\n", feed.logName(), (*it)->String(), st.error().message());
    }
  }
  sinks.clear();
  return clean;
}

void runFeed(const config& cfg, const configFeed& feed, const runTuning& tuning) {
  static const urlShortener serviceShortener;
  const urlShortener& shortener = tuning.shortener ? *tuning.shortener : serviceShortener;

  base::logf("[{}] Fetching..\n", feed.logName());
  // Descriptions are decoded item by item when they are converted, from the
  // document that the fetched feed keeps.
  auto fetched = feeds::fetchFeedDeferred(feed.Url);
  if (!fetched) {
    base::logf("[{}] Error fetching the feed: {}\n", feed.logName(),
               base::redactUrlIn(fetched.error().message(), feed.Url));
    return;
  }
  const std::vector<feeds::Item>& items = fetched->items;

  std::optional<base::Time> stored;
  if (auto t = loadTimestamp(feed.TimestampFile)) {
    stored = std::move(*t);
  } else {
    base::logf("[{}] Error reading timestamp for the feed: {}\n", feed.logName(), t.error().message());
    base::logf("[{}] Will process all available items for the feed\n", feed.logName());
  }

  std::vector<std::unique_ptr<articleSink>> sinks;
  if (tuning.dryRun) {
    sinks.push_back(newPrintSink(feed));
  } else {
    if (!feed.OutputFile.empty()) sinks.push_back(newFileSink(feed.OutputFile));
    if (!feed.Echo.empty()) sinks.push_back(newPktSink(cfg, feed));
  }
  if (sinks.empty()) return;

  // The items to handle, in the order of the feed.
  std::vector<const feeds::Item*> fresh;
  fresh.reserve(items.size());
  for (const feeds::Item& item : items)
    if (!stored || *item.publishedTime > *stored) fresh.push_back(&item);

  // The items are prepared (rendered) ahead by the shared preparing
  // threads; links, log lines and the sinks stay on this one, in item order.
  const bool ahead = tuning.prepareAheadMinItems > 0 && fresh.size() >= tuning.prepareAheadMinItems;
  itemPreparer preparer(feed, cfg.replacer.get(), fresh, ahead);

  std::optional<base::Time> lastWritten;
  std::int64_t written = 0;
  for (const feeds::Item* item : fresh) {
    article a = finishItem(feed, *item, preparer.next(), shortener);
    for (auto& sink : sinks) {
      auto st = sink->Write(a);
      if (!st) {
        base::logf("[{}] Error writing an item to {}: {}\n", feed.logName(), sink->String(), st.error().message());
        preparer.stop();
        closeSinks(feed, sinks);
        return;
      }
    }
    lastWritten = a.datetime;
    ++written;
  }

  // The sinks are completed before the time moves on: if a packet or the
  // digest cannot be finished, the next run offers these items again.
  bool clean = closeSinks(feed, sinks);
  if (clean && lastWritten && !tuning.dryRun) {
    if (auto st = saveTimestamp(feed.TimestampFile, *lastWritten); !st)
      base::logf("[{}] Error writing timestamp: {}\n", feed.logName(), st.error().message());
  }
  if (written < 1) base::logf("[{}] No new items\n", feed.logName());
  else base::logf("[{}] Processed {} items\n", feed.logName(), written);
}

}  // namespace

void doFeed(const config& cfg, const configFeed& feed, std::latch& done) {
  doFeed(cfg, feed, done, runTuning{});
}

void doFeed(const config& cfg, const configFeed& feed, std::latch& done, const runTuning& tuning) {
  CountDown countDown(done);
  try {
    runFeed(cfg, feed, tuning);
  } catch (const std::exception& e) {
    base::logf("[{}] Internal error: {}\n", feed.logName(), e.what());
  }
}

}  // namespace app
