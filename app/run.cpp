#include "app/run.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "app/feed/fetch.h"
#include "app/feed_fetch.h"
#include "app/item/item_preparer.h"
#include "app/item/process_item.h"
#include "app/new_items.h"
#include "app/run_progress.h"
#include "app/sinks/print_sink.h"
#include "app/sinks/sinks.h"
#include "app/state/feed_lock.h"
#include "app/state/state_check.h"
#include "app/state/timestamp.h"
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

// A stop request came before the feed wrote anything.
void logStoppedBeforeAnItem(const configFeed& feed) {
  base::logf("[{}] Stopped by a signal after 0 items\n", feed.logName());
}

FeedOutcome runFeed(const config& cfg, const configFeed& feed, const RunTuning& tuning) {
  static const UrlShortener serviceShortener;
  const UrlShortener& shortener = tuning.shortener ? *tuning.shortener : serviceShortener;
  const std::atomic<bool>& stop = tuning.stop ? *tuning.stop : stopRequest();
  const base::Time start = tuning.start ? *tuning.start : base::now();

  // The slot bounds what is held at once: the lock, the body, its items, the
  // open files. It is given back when the run of the feed ends.
  FeedSlots::Hold slot(tuning.slots);

  // One run at a time per timestamp file, held until the run ends. A dry run
  // writes nothing, not even the lock file.
  FeedLock lock;
  if (!tuning.dryRun) {
    auto locked = lock.tryLock(feed.TimestampFile);
    if (!locked) {
      base::logf("[{}] Cannot lock the timestamp file: {}\n", feed.logName(), locked.error().message());
      return FeedOutcome::failed("cannot lock the timestamp file: " + locked.error().message());
    }
    if (!*locked) {
      base::logf("[{}] Skipped: another run is handling the feed (its lock file {} is held)\n", feed.logName(),
                 base::quote(FeedLock::lockPath(feed.TimestampFile)));
      return FeedOutcome::skipped("another run is handling the feed");
    }
    // A run that could not store what it posts would post it again at
    // every run: such a feed is not run at all.
    if (auto st = checkStateStorable(feed.TimestampFile); !st) {
      base::logf("[{}] Cannot store the state of the feed: {}\n", feed.logName(), st.error().message());
      return FeedOutcome::failed("cannot store the state of the feed: " + st.error().message());
    }
  }
  if (stop.load()) {
    logStoppedBeforeAnItem(feed);
    return FeedOutcome::skipped("stopped by a signal");
  }

  // The fetch, with what the feed keeps of its server's replies.
  FeedFetch fetcher(feed, tuning.dryRun, tuning.start);
  if (fetcher.waiting()) return FeedOutcome::skipped("the server asked to wait");
  base::logf("[{}] Fetching..\n", feed.logName());
  // Bodies are decoded item by item when they are converted, from the
  // document that the fetched feed keeps.
  net::HttpOptions httpOptions;
  if (feed.MaxFeedSize > 0) httpOptions.maxBodyBytes = feed.MaxFeedSize;
  httpOptions.cancel = &stop;  // a signal does not wait for a slow server
  auto fetched = fetcher.fetch(httpOptions,
                                {.body = feed.body, .keepUndated = feed.undatedFirstSeen || feed.newItemsUnseen});
  if (!fetched && stop.load()) {
    logStoppedBeforeAnItem(feed);
    return FeedOutcome::skipped("stopped by a signal");
  }
  if (!fetched && fetcher.notModified()) return FeedOutcome::ok(0);
  if (!fetched) {
    // The error may quote the feed's own text (an undated item's title), and
    // names the url with its password hidden.
    base::logf("[{}] Error fetching the feed: {}\n", feed.logName(),
               base::oneLine(base::clipText(base::redactUrlIn(fetched.error().message(), feed.Url),
                                feed.logName().size() + base::kLogTextChars)));
    fetcher.afterError();
    return FeedOutcome::failed(fetched.error().message());
  }
  // The dated items, oldest first, then the undated ones (kept with
  // "undated: first_seen" or "new_items: unseen"), which get a date when
  // they are new.
  std::vector<feeds::Item>& items = fetched->items;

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
  if (stored && *stored > bound && !feed.newItemsUnseen)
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
  if (sinks.empty()) return FeedOutcome::ok(0);

  // The new items, oldest first.
  std::unique_ptr<NewItemsChoice> choice = chooseNewItems(feed, start, bound, stored);
  std::vector<const feeds::Item*> fresh;
  fresh.reserve(items.size());
  choice->pick(items, fresh);

  if (tuning.catchUp) {
    // The feed starts from now: what it holds counts as posted.
    closeSinks(feed, sinks);  // nothing was written to them
    if (!tuning.dryRun && !choice->store(fresh.size(), true))
      return FeedOutcome::failed("the state of the feed was not stored");
    base::logf("[{}] Caught up: {} items taken as posted, none posted\n", feed.logName(), fresh.size());
    return FeedOutcome::ok(0);
  }
  bool leftForLater = false;
  if (feed.maxItemsPerRun > 0 && fresh.size() > static_cast<std::size_t>(feed.maxItemsPerRun)) {
    const std::size_t take = choice->cutAt(static_cast<std::size_t>(feed.maxItemsPerRun));
    if (take < fresh.size()) {
      base::logf("[{}] {} more new items are left for the next runs (max_items_per_run {})\n", feed.logName(),
                 fresh.size() - take, feed.maxItemsPerRun);
      fresh.resize(take);
      leftForLater = true;
    }
  }

  if (!fresh.empty() && stop.load()) {
    logStoppedBeforeAnItem(feed);
    return FeedOutcome::skipped("stopped by a signal");
  }

  // The items are prepared (rendered) ahead by the shared preparing
  // threads; links, log lines and the sinks stay on this one, in item order.
  const bool ahead = tuning.prepareAheadMinItems > 0 && fresh.size() >= tuning.prepareAheadMinItems;
  ItemPreparer preparer(feed, cfg.replacer.get(), fresh, ahead);

  RunProgress steps(feed, sinks, *choice);
  std::int64_t written = 0;
  bool stopped = false;
  try {
    for (const feeds::Item* item : fresh) {
      if (stop.load(std::memory_order_relaxed)) {
        stopped = true;
        break;
      }
      article a = finishItem(feed, *item, preparer.next(), shortener);
      a.undatedId = choice->undatedIdOf(static_cast<std::size_t>(written));
      if (tuning.onArticle) tuning.onArticle(a);
      for (auto& sink : sinks) {
        auto st = sink->Write(a);
        if (!st) {
          base::logf("[{}] Error writing an item to {}: {}\n", feed.logName(), sink->String(), st.error().message());
          preparer.stop();
          closeSinks(feed, sinks);
          return FeedOutcome::failed(st.error().message(), written);
        }
      }
      ++written;
      if (!tuning.dryRun && !steps.afterItem(written)) {
        preparer.stop();
        closeSinks(feed, sinks);
        return FeedOutcome::failed("the state of the feed was not stored", written);
      }
    }
  } catch (const std::exception& e) {
    // As a write error: the sinks are completed, the stored state stays
    // where the last finished packet left it.
    base::logf("[{}] Internal error: {}\n", feed.logName(), base::oneLine(e.what()));
    preparer.stop();
    closeSinks(feed, sinks);
    return FeedOutcome::failed(std::string("internal error: ") + e.what(), written);
  }
  if (stopped) preparer.stop();

  // The sinks are completed before the state moves on: if a packet or the
  // digest cannot be finished, the next run offers these items again.
  bool clean = closeSinks(feed, sinks);
  FeedOutcome outcome = clean ? FeedOutcome::ok(written) : FeedOutcome::failed("an output was not completed", written);
  bool stateStored = true;
  if (clean && !tuning.dryRun && !choice->store(static_cast<std::size_t>(written), true)) {
    stateStored = false;
    outcome = FeedOutcome::failed("the state of the feed was not stored", written);
  }
  // Only a run that left nothing for a later one may have the next fetch
  // answered "not modified".
  if (clean && stateStored && !stopped && choice->heldBack() == 0 && !leftForLater) fetcher.completed();
  if (stopped) base::logf("[{}] Stopped by a signal after {} items\n", feed.logName(), written);
  else if (written < 1) base::logf("[{}] No new items\n", feed.logName());
  else if (tuning.dryRun) base::logf("[{}] would post {} items\n", feed.logName(), written);
  else base::logf("[{}] Processed {} items\n", feed.logName(), written);
  if (stopped && outcome.status == FeedOutcome::Status::kOk) {
    outcome.status = FeedOutcome::Status::kSkipped;  // the rest waits for the next run
    outcome.reason = "stopped by a signal";
  }
  return outcome;
}

}  // namespace

std::atomic<bool>& stopRequest() {
  static std::atomic<bool> requested{false};
  return requested;
}

FeedOutcome doFeed(const config& cfg, const configFeed& feed, const RunTuning& tuning) {
  try {
    return runFeed(cfg, feed, tuning);
  } catch (const std::exception& e) {
    base::logf("[{}] Internal error: {}\n", feed.logName(), base::oneLine(e.what()));
    return FeedOutcome::failed(std::string("internal error: ") + e.what());
  }
}

}  // namespace app
