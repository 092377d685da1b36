#include "app/run.h"

#include <optional>
#include <vector>

#include "app/feed/fetch.h"
#include "app/process_item.h"
#include "app/sinks.h"
#include "app/timestamp.h"
#include "base/log.h"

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
      base::logf("[{}] Failed to complete {}: {}\n", feed.Url, (*it)->String(), st.error().message());
    }
  }
  sinks.clear();
  return clean;
}

void runFeed(const config& cfg, const configFeed& feed, const runTuning& tuning) {
  static const urlShortener serviceShortener;
  const urlShortener& shortener = tuning.shortener ? *tuning.shortener : serviceShortener;

  // The slot bounds what is held at once: the body, its items, the open
  // files. It is given back when the run of the feed ends.
  feedSlots::hold slot(tuning.slots);
  base::logf("[{}] Fetching..\n", feed.Url);
  // Descriptions are decoded item by item when they are converted, from the
  // document that the fetched feed keeps.
  net::HttpOptions httpOptions;
  if (feed.MaxFeedSize > 0) httpOptions.maxBodyBytes = feed.MaxFeedSize;
  auto fetched = feeds::fetchFeedDeferred(feed.Url, httpOptions);
  if (!fetched) {
    base::logf("[{}] Error fetching the feed: {}\n", feed.Url, fetched.error().message());
    return;
  }
  const std::vector<feeds::Item>& items = fetched->items;

  std::optional<base::Time> stored;
  if (auto t = loadTimestamp(feed.TimestampFile)) {
    stored = std::move(*t);
  } else {
    base::logf("[{}] Error reading timestamp for the feed: {}\n", feed.Url, t.error().message());
    base::logf("[{}] Will process all available items for the feed\n", feed.Url);
  }

  std::vector<std::unique_ptr<articleSink>> sinks;
  if (!feed.OutputFile.empty()) sinks.push_back(newFileSink(feed.OutputFile));
  if (!feed.Echo.empty()) sinks.push_back(newPktSink(cfg, feed));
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
        base::logf("[{}] Error writing an item to {}: {}\n", feed.Url, sink->String(), st.error().message());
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
  if (clean && lastWritten) {
    if (auto st = saveTimestamp(feed.TimestampFile, *lastWritten); !st)
      base::logf("[{}] Error writing timestamp: {}\n", feed.Url, st.error().message());
  }
  if (written < 1) base::logf("[{}] No new items\n", feed.Url);
  else base::logf("[{}] Processed {} items\n", feed.Url, written);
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
    base::logf("[{}] Internal error: {}\n", feed.Url, e.what());
  }
}

}  // namespace app
