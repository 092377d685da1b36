#include "app/run.h"

#include <algorithm>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "app/feed/charref.h"
#include "app/feed/fetch.h"
#include "app/feed_fetch.h"
#include "app/item/item_preparer.h"
#include "app/item/process_item.h"
#include "app/sinks/print_sink.h"
#include "app/sinks/sinks.h"
#include "app/state/feed_lock.h"
#include "app/state/timestamp.h"
#include "app/state/undated.h"
#include "base/log.h"
#include "base/one_line.h"
#include "base/quote.h"
#include "base/url_redact.h"

namespace app {

namespace {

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

// Held-back items named one by one in the log; the rest are counted.
constexpr std::size_t kHeldBackNamed = 20;

// A stop request came before the feed wrote anything.
void logStoppedBeforeAnItem(const configFeed& feed) {
  base::logf("[{}] Stopped by a signal after 0 items\n", feed.logName());
}

// The feed's text as a log line names an item: its title, else its link.
std::string itemName(const feeds::Item& item) {
  std::string title = feeds::decodeCharRefs(item.title);
  return base::quote(base::logText(title.empty() ? item.link : title));
}

// The undated items of a run ("undated: first_seen"): their identifiers, the
// seen file's, and which of them are new.
class undatedItems {
 public:
  // Reads the seen file and picks the new items among `items` (the feed's
  // undated ones): each gets the run's start as its date and is appended to
  // `fresh`. The same identifier twice in the feed is one item; beyond
  // kMaxSeenIds identifiers, items are left aside.
  void pick(const configFeed& feed, std::span<feeds::Item> items, const base::Time& start,
            std::vector<const feeds::Item*>& fresh) {
    if (items.empty()) return;
    if (auto loaded = loadSeen(seenPath(feed.TimestampFile))) {
      before_ = std::move(*loaded);
    } else {
      base::logf("[{}] Error reading the seen undated items: {}\n", feed.logName(), loaded.error().message());
      base::logf("[{}] Will process all undated items of the feed\n", feed.logName());
    }
    const std::unordered_set<std::string_view> seen(before_.begin(), before_.end());
    std::unordered_set<std::string> inFeed;
    std::size_t leftAside = 0;
    for (feeds::Item& item : items) {
      std::string id = undatedId(item);
      if (inFeed.contains(id)) continue;
      if (inFeed.size() == kMaxSeenIds) {
        ++leftAside;
        continue;
      }
      inFeed.insert(id);
      const bool known = seen.contains(id);
      if (!known) {
        item.publishedTime = start;
        fresh.push_back(&item);
        freshIds_.push_back(id);
      }
      ids_.push_back(std::move(id));
      known_.push_back(known);
    }
    base::logf("[{}] {} of {} undated items are new\n", feed.logName(), freshIds_.size(), ids_.size());
    if (leftAside > 0)
      base::logf("[{}] {} more undated items are left aside: at most {} are kept apart\n", feed.logName(),
                 leftAside, kMaxSeenIds);
  }

  // The identifier of the k-th new item.
  const std::string& freshId(std::size_t k) const { return freshIds_[k]; }

  // After the sinks closed cleanly: the seen file takes the identifiers of
  // the items seen before and of the first `written` new ones; it is left
  // as it is when that changes nothing.
  void store(const configFeed& feed, std::size_t written) const {
    if (ids_.empty()) return;
    const std::unordered_set<std::string_view> wrote(freshIds_.begin(), freshIds_.begin() + written);
    std::vector<std::string> current;
    for (std::size_t i = 0; i < ids_.size(); ++i)
      if (known_[i] || wrote.contains(ids_[i])) current.push_back(ids_[i]);
    std::vector<std::string> next = nextSeen(current, before_);
    if (next == before_) return;
    if (auto st = saveSeen(seenPath(feed.TimestampFile), next); !st)
      base::logf("[{}] Error writing the seen undated items: {}\n", feed.logName(), st.error().message());
  }

 private:
  std::vector<std::string> before_;    // the seen file's identifiers
  std::vector<std::string> ids_;       // the feed's, in its order
  std::vector<bool> known_;            // per ids_: in the seen file
  std::vector<std::string> freshIds_;  // those not in it, in the order written
};

feedOutcome runFeed(const config& cfg, const configFeed& feed, const runTuning& tuning) {
  static const urlShortener serviceShortener;
  const urlShortener& shortener = tuning.shortener ? *tuning.shortener : serviceShortener;
  const std::atomic<bool>& stop = tuning.stop ? *tuning.stop : stopRequest();
  const base::Time start = tuning.start ? *tuning.start : base::now();

  // The slot bounds what is held at once: the lock, the body, its items, the
  // open files. It is given back when the run of the feed ends.
  feedSlots::hold slot(tuning.slots);

  // One run at a time per timestamp file, held until the run ends. A dry run
  // writes nothing, not even the lock file.
  feedLock lock;
  if (!tuning.dryRun) {
    auto locked = lock.tryLock(feed.TimestampFile);
    if (!locked) {
      base::logf("[{}] Cannot lock the timestamp file: {}\n", feed.logName(), locked.error().message());
      return feedOutcome::failed("cannot lock the timestamp file: " + locked.error().message());
    }
    if (!*locked) {
      base::logf("[{}] Skipped: another run is handling the feed (its lock file {} is held)\n", feed.logName(),
                 base::quote(feedLock::lockPath(feed.TimestampFile)));
      return feedOutcome::skipped("another run is handling the feed");
    }
  }
  if (stop.load()) {
    logStoppedBeforeAnItem(feed);
    return feedOutcome::skipped("stopped by a signal");
  }

  // The fetch, with what the feed keeps of its server's replies.
  feedFetch fetcher(feed, tuning.dryRun, tuning.start);
  if (fetcher.waiting()) return feedOutcome::skipped("the server asked to wait");
  base::logf("[{}] Fetching..\n", feed.logName());
  // Bodies are decoded item by item when they are converted, from the
  // document that the fetched feed keeps.
  net::HttpOptions httpOptions;
  if (feed.MaxFeedSize > 0) httpOptions.maxBodyBytes = feed.MaxFeedSize;
  httpOptions.cancel = &stop;  // a signal does not wait for a slow server
  auto fetched = fetcher.fetch(httpOptions, {.body = feed.body, .keepUndated = feed.undatedFirstSeen});
  if (!fetched && stop.load()) {
    logStoppedBeforeAnItem(feed);
    return feedOutcome::skipped("stopped by a signal");
  }
  if (!fetched && fetcher.notModified()) return feedOutcome::ok(0);
  if (!fetched) {
    // The error may quote the feed's own text (an undated item's title), and
    // names the url with its password hidden.
    base::logf("[{}] Error fetching the feed: {}\n", feed.logName(),
               base::oneLine(base::clipText(base::redactUrlIn(fetched.error().message(), feed.Url),
                                feed.logName().size() + base::kLogTextChars)));
    fetcher.afterError();
    return feedOutcome::failed(fetched.error().message());
  }
  // The dated items, oldest first, then the undated ones (only with
  // "undated: first_seen"), which get a date when they are new.
  std::vector<feeds::Item>& items = fetched->items;
  const auto firstUndated = std::partition_point(items.begin(), items.end(),
                                                 [](const feeds::Item& it) { return it.publishedTime.has_value(); });

  std::optional<base::Time> stored;
  if (auto t = loadTimestamp(feed.TimestampFile)) {
    stored = std::move(*t);
  } else {
    base::logf("[{}] Error reading timestamp for the feed: {}\n", feed.logName(), t.error().message());
    base::logf("[{}] Will process all available items for the feed\n", feed.logName());
  }

  // A feed dated in the future (a clock or zone error, a bogus year) must
  // not move the stored time there: such items wait for a later run.
  base::Time bound = start;
  bound.sec += kFutureToleranceSeconds;
  if (stored && *stored > bound)
    base::logf("[{}] Warning: the stored time {} is more than a day in the future; items dated before it are "
               "skipped\n",
               feed.logName(), formatTimestamp(*stored));

  std::vector<std::unique_ptr<articleSink>> sinks;
  if (tuning.dryRun) {
    sinks.push_back(newPrintSink(feed));
  } else {
    if (!feed.OutputFile.empty()) sinks.push_back(newFileSink(feed.OutputFile));
    if (!feed.Echo.empty()) sinks.push_back(newPktSink(cfg, feed));
  }
  if (sinks.empty()) return feedOutcome::ok(0);

  // The items to handle, in the order of the feed.
  std::vector<const feeds::Item*> fresh;
  fresh.reserve(items.size());
  std::size_t heldBack = 0;
  for (const feeds::Item& item : std::span(items.begin(), firstUndated)) {
    if (stored && !(*item.publishedTime > *stored)) continue;
    if (*item.publishedTime > bound) {
      // Each is named, up to a limit: a feed of bogus dates must not flood the log.
      if (++heldBack <= kHeldBackNamed)
        base::logf("[{}] Item {} dated {} is more than a day in the future: held back for a later run\n", feed.logName(),
                   itemName(item), base::formatFull(*item.publishedTime));
      continue;
    }
    fresh.push_back(&item);
  }
  if (heldBack > kHeldBackNamed)
    base::logf("[{}] {} more items are more than a day in the future: held back for a later run\n", feed.logName(),
               heldBack - kHeldBackNamed);
  // The new undated items follow the dated ones.
  const std::size_t datedCount = fresh.size();
  undatedItems undated;
  undated.pick(feed, std::span(firstUndated, items.end()), start, fresh);

  if (!fresh.empty() && stop.load()) {
    logStoppedBeforeAnItem(feed);
    return feedOutcome::skipped("stopped by a signal");
  }

  // The items are prepared (rendered) ahead by the shared preparing
  // threads; links, log lines and the sinks stay on this one, in item order.
  const bool ahead = tuning.prepareAheadMinItems > 0 && fresh.size() >= tuning.prepareAheadMinItems;
  itemPreparer preparer(feed, cfg.replacer.get(), fresh, ahead);

  std::optional<base::Time> lastWritten;
  std::int64_t written = 0;
  std::size_t writtenUndated = 0;
  bool stopped = false;
  try {
    for (const feeds::Item* item : fresh) {
      if (stop.load(std::memory_order_relaxed)) {
        stopped = true;
        break;
      }
      article a = finishItem(feed, *item, preparer.next(), shortener);
      const bool isUndated = static_cast<std::size_t>(written) >= datedCount;
      if (isUndated) a.undatedId = undated.freshId(writtenUndated);
      if (tuning.onArticle) tuning.onArticle(a);
      for (auto& sink : sinks) {
        auto st = sink->Write(a);
        if (!st) {
          base::logf("[{}] Error writing an item to {}: {}\n", feed.logName(), sink->String(), st.error().message());
          preparer.stop();
          closeSinks(feed, sinks);
          return feedOutcome::failed(st.error().message(), written);
        }
      }
      // The stored time is the newest dated item's; an undated one is
      // remembered in the seen file.
      if (isUndated) ++writtenUndated;
      else lastWritten = a.datetime;
      ++written;
    }
  } catch (const std::exception& e) {
    // As a write error: the sinks are completed, the time stays.
    base::logf("[{}] Internal error: {}\n", feed.logName(), base::oneLine(e.what()));
    preparer.stop();
    closeSinks(feed, sinks);
    return feedOutcome::failed(std::string("internal error: ") + e.what(), written);
  }
  if (stopped) preparer.stop();

  // The sinks are completed before the time moves on: if a packet or the
  // digest cannot be finished, the next run offers these items again.
  bool clean = closeSinks(feed, sinks);
  bool timeStored = true;
  feedOutcome outcome = clean ? feedOutcome::ok(written) : feedOutcome::failed("an output was not completed", written);
  if (clean && lastWritten && !tuning.dryRun) {
    if (auto st = saveTimestamp(feed.TimestampFile, *lastWritten); !st) {
      base::logf("[{}] Error writing timestamp: {}\n", feed.logName(), st.error().message());
      timeStored = false;
      outcome = feedOutcome::failed("error writing timestamp: " + st.error().message(), written);
    }
  }
  // Only a run that left nothing for a later one may have the next fetch
  // answered "not modified".
  if (clean && timeStored && !stopped && heldBack == 0) fetcher.completed();
  if (clean && !tuning.dryRun) undated.store(feed, writtenUndated);
  if (stopped) base::logf("[{}] Stopped by a signal after {} items\n", feed.logName(), written);
  else if (written < 1) base::logf("[{}] No new items\n", feed.logName());
  else if (tuning.dryRun) base::logf("[{}] would post {} items\n", feed.logName(), written);
  else base::logf("[{}] Processed {} items\n", feed.logName(), written);
  if (stopped && outcome.status == feedOutcome::Status::kOk) {
    outcome.status = feedOutcome::Status::kSkipped;  // the rest waits for the next run
    outcome.reason = "stopped by a signal";
  }
  return outcome;
}

}  // namespace

std::atomic<bool>& stopRequest() {
  static std::atomic<bool> requested{false};
  return requested;
}

feedOutcome doFeed(const config& cfg, const configFeed& feed, const runTuning& tuning) {
  try {
    return runFeed(cfg, feed, tuning);
  } catch (const std::exception& e) {
    base::logf("[{}] Internal error: {}\n", feed.logName(), base::oneLine(e.what()));
    return feedOutcome::failed(std::string("internal error: ") + e.what());
  }
}

}  // namespace app
