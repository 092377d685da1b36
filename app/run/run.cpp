#include "app/run/run.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "app/feed/fetch.h"
#include "app/run/polite_fetch.h"
#include "app/item/item_preparer.h"
#include "app/item/process_item.h"
#include "app/select/new_items.h"
#include "app/run/run_progress.h"
#include "app/sinks/print_sink.h"
#include "app/sinks/sinks.h"
#include "app/state/feed_lock.h"
#include "app/state/state_check.h"
#include "app/state/timestamp.h"
#include "base/count.h"
#include "base/log.h"
#include "base/one_line.h"
#include "base/quote.h"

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

// Stops the preparer and closes the sinks when the writing of a feed's items
// ends, whichever way it ends; close() does it at once and says whether every
// sink closed cleanly.
class writingEnd {
 public:
  writingEnd(const configFeed& feed, ItemPreparer& preparer, std::vector<std::unique_ptr<articleSink>>& sinks)
      : feed_(feed), preparer_(preparer), sinks_(sinks) {}
  // An exception from closing a sink reaches the caller, as from the
  // writing itself.
  ~writingEnd() noexcept(false) { close(); }
  writingEnd(const writingEnd&) = delete;
  writingEnd& operator=(const writingEnd&) = delete;

  bool close() {
    if (!closed_) {
      closed_ = true;
      preparer_.stop();
      clean_ = closeSinks(feed_, sinks_);
    }
    return clean_;
  }

 private:
  const configFeed& feed_;
  ItemPreparer& preparer_;
  std::vector<std::unique_ptr<articleSink>>& sinks_;
  bool closed_ = false;
  bool clean_ = true;
};

// A feed's run: its settings, with the defaults of the tuning filled in.
struct feedRun {
  const config& cfg;
  const configFeed& feed;
  const RunTuning& tuning;
  const UrlShortener& shortener;
  const std::atomic<bool>& stop;
  base::Time start;
};

// Takes the feed's lock (none in a dry run) and checks that its state can be
// stored. An outcome when the feed does not run.
std::optional<FeedOutcome> lockFeed(const feedRun& run, FeedLock& lock) {
  const configFeed& feed = run.feed;
  if (run.tuning.dryRun) return std::nullopt;  // a dry run writes nothing, not even the lock file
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
  return std::nullopt;
}

// Fetches and reads the feed; an outcome when there is nothing to read.
std::optional<FeedOutcome> fetchItems(const feedRun& run, FeedFetch& fetcher, FetchResult& got) {
  const configFeed& feed = run.feed;
  // Bodies are decoded item by item when they are converted, from the
  // document that the fetched feed keeps.
  net::HttpOptions httpOptions;
  if (feed.MaxFeedSize > 0) httpOptions.maxBodyBytes = feed.MaxFeedSize;
  httpOptions.cancel = &run.stop;  // a signal does not wait for a slow server
  got = fetcher.fetch(httpOptions, {.body = feed.body, .keepUndated = feed.undatedFirstSeen || feed.newItemsUnseen});
  switch (got.kind) {
    case FetchResult::Kind::kFetched: return std::nullopt;
    case FetchResult::Kind::kNotModified: return FeedOutcome::ok(0);
    case FetchResult::Kind::kStopped:
      logStoppedBeforeAnItem(feed);
      return FeedOutcome::skipped("stopped by a signal");
    case FetchResult::Kind::kWait: {
      const std::string reason = "the server asked to wait until " + localTimeText(*got.waitUntil);
      FeedOutcome o = got.longWait ? FeedOutcome::failed(reason) : FeedOutcome::skipped(reason);
      o.waitUntil = got.waitUntil;
      return o;
    }
    case FetchResult::Kind::kFailed: break;
  }
  FeedOutcome o = FeedOutcome::failed(got.error ? got.error->message() : std::string("the fetch failed"));
  o.waitUntil = got.waitUntil;
  return o;
}

// The time stored by the last run, none when it cannot be read. A stored
// time beyond `bound` is warned of.
std::optional<base::Time> storedTime(const configFeed& feed, const base::Time& bound) {
  std::optional<base::Time> stored;
  if (auto t = loadTimestamp(feed.TimestampFile)) {
    stored = std::move(*t);
  } else {
    base::logf("[{}] Error reading timestamp for the feed: {}\n", feed.logName(), t.error().message());
    base::logf("[{}] Will process all available items for the feed\n", feed.logName());
  }
  if (stored && *stored > bound && !feed.newItemsUnseen)
    base::logf("[{}] Warning: the stored time {} is more than a day in the future; items dated before it are "
               "skipped\n",
               feed.logName(), base::formatLogTime(*stored));
  return stored;
}

// The outputs of the feed: the printer in a dry run, else its digest and
// its packets, as set.
std::vector<std::unique_ptr<articleSink>> openSinks(const feedRun& run) {
  std::vector<std::unique_ptr<articleSink>> sinks;
  if (run.tuning.dryRun) {
    sinks.push_back(newPrintSink(run.feed));
  } else {
    if (!run.feed.OutputFile.empty()) sinks.push_back(newFileSink(run.feed.OutputFile));
    if (!run.feed.Echo.empty()) sinks.push_back(newPktSink(run.cfg, run.feed));
  }
  return sinks;
}

// Cuts the new items to max_items_per_run; true when some are left for the
// next runs.
bool capItems(const configFeed& feed, const NewItemsChoice& choice, std::vector<NewItem>& fresh) {
  if (feed.maxItemsPerRun <= 0 || fresh.size() <= static_cast<std::size_t>(feed.maxItemsPerRun)) return false;
  const std::size_t take = choice.cutAt(fresh, static_cast<std::size_t>(feed.maxItemsPerRun));
  if (take >= fresh.size()) return false;
  const std::size_t left = fresh.size() - take;
  base::logf("[{}] {} {} left for the next runs (max_items_per_run {})\n", feed.logName(),
             base::countOf(static_cast<std::int64_t>(left), "more new item", "more new items"), left == 1 ? "is" : "are",
             feed.maxItemsPerRun);
  fresh.erase(fresh.begin() + static_cast<std::ptrdiff_t>(take), fresh.end());
  return true;
}

// What writing the new items came to.
struct writing {
  std::int64_t handled = 0;  // new items taken, in order: posted or left out
  std::int64_t written = 0;  // of them posted
  std::int64_t empty = 0;    // of them left out: nothing to post
  bool stopped = false;                // by a signal, before the last item
  std::optional<FeedOutcome> failure;  // a write, the stored state or the conversion failed
  bool clean = true;                   // every sink closed cleanly
  std::optional<PostedItem> last;      // the last item every sink accepted
};

// Writes the new items to the sinks, in order, the state stored as they go;
// the sinks are closed when it returns.
writing writeItems(const feedRun& run, std::vector<std::unique_ptr<articleSink>>& sinks, NewItemsChoice& choice,
                   std::span<const NewItem> fresh) {
  const configFeed& feed = run.feed;
  // The items are prepared (rendered) ahead by the shared preparing
  // threads; links, log lines and the sinks stay on this one, in item order.
  const bool ahead = run.tuning.prepareAheadMinItems > 0 && fresh.size() >= run.tuning.prepareAheadMinItems;
  std::vector<const feeds::Item*> items;
  items.reserve(fresh.size());
  for (const NewItem& r : fresh) items.push_back(r.item);
  ItemPreparer preparer(feed, run.cfg.replacer.get(), items, ahead);
  RunProgress steps(feed, sinks, choice, fresh, run.tuning.progressInterval);
  writingEnd end(feed, preparer, sinks);
  writing w;
  try {
    for (const NewItem& r : fresh) {
      if (run.stop.load(std::memory_order_relaxed)) {
        w.stopped = true;
        break;
      }
      article a = finishItem(feed, *r.item, preparer.next(), run.shortener);
      a.datetime = r.date;
      a.undatedId = r.msgidSeed();
      if (isEmptyArticle(a)) {
        // No title, no text and no link: a message of nothing. It counts
        // as handled, so that the next run does not offer it again.
        ++w.handled;
        ++w.empty;
        steps.skipped(w.handled);
        continue;
      }
      if (run.tuning.onArticle) run.tuning.onArticle(a);
      for (auto& sink : sinks) {
        auto st = sink->Write(a);
        if (!st) {
          base::logf("[{}] Error writing an item to {}: {}\n", feed.logName(), sink->String(), st.error().message());
          w.failure = FeedOutcome::failed(st.error().message(), w.written);
          return w;
        }
      }
      ++w.handled;
      ++w.written;
      w.last = PostedItem{std::move(a.datetime), std::move(a.subj)};
      if (!run.tuning.dryRun && !steps.afterItem(w.handled)) {
        w.failure = FeedOutcome::failed("the state of the feed was not stored", w.written);
        return w;
      }
    }
  } catch (const std::exception& e) {
    // As a write error: the sinks are completed, the stored state stays
    // where the last finished packet left it.
    base::logf("[{}] Internal error: {}\n", feed.logName(), base::oneLine(e.what()));
    w.failure = FeedOutcome::failed(std::string("internal error: ") + e.what(), w.written);
    return w;
  }
  // The sinks are completed before the state moves on: if a packet or the
  // digest cannot be finished, the next run offers these items again.
  w.clean = end.close();
  return w;
}

FeedOutcome runFeed(const config& cfg, const configFeed& feed, const RunTuning& tuning) {
  static const UrlShortener serviceShortener;
  const feedRun run{.cfg = cfg,
                    .feed = feed,
                    .tuning = tuning,
                    .shortener = tuning.shortener ? *tuning.shortener : serviceShortener,
                    .stop = tuning.stop ? *tuning.stop : stopRequest(),
                    .start = tuning.start ? *tuning.start : base::now()};

  // The slot bounds what is held at once: the lock, the body, its items, the
  // open files. It is given back when the run of the feed ends.
  FeedSlots::Hold slot(tuning.slots);

  // One run at a time per timestamp file, held until the run ends.
  FeedLock lock;
  if (auto ended = lockFeed(run, lock)) return *ended;
  if (run.stop.load()) {
    logStoppedBeforeAnItem(feed);
    return FeedOutcome::skipped("stopped by a signal");
  }

  // The fetch, with what the feed keeps of its server's replies.
  FeedFetch fetcher(feed, tuning.dryRun, tuning.start);
  FetchResult fetched;
  if (auto ended = fetchItems(run, fetcher, fetched)) return *ended;
  // The dated items, oldest first, then the undated ones (kept with
  // "undated: first_seen" or "new_items: unseen"), which get a date when
  // they are new.
  const std::vector<feeds::Item>& items = fetched.feed.items;

  // A feed dated in the future (a clock or zone error, a bogus year) must
  // not move the stored time there: such items wait for a later run.
  base::Time bound = run.start;
  bound.sec += kFutureToleranceSeconds;
  const std::optional<base::Time> stored = storedTime(feed, bound);

  std::vector<std::unique_ptr<articleSink>> sinks = openSinks(run);
  if (sinks.empty()) return FeedOutcome::ok(0);

  // The new items, oldest first.
  std::unique_ptr<NewItemsChoice> choice = chooseNewItems(feed, run.start, bound, stored);
  std::vector<NewItem> fresh = choice->pick(items);

  if (tuning.catchUp) {
    // The feed starts from now: what it holds counts as posted.
    closeSinks(feed, sinks);  // nothing was written to them
    if (!tuning.dryRun && !choice->store(fresh, true))
      return FeedOutcome::failed("the state of the feed was not stored");
    base::logf("[{}] Caught up: {} taken as posted, none posted\n", feed.logName(),
               base::countOf(static_cast<std::int64_t>(fresh.size()), "item"));
    return FeedOutcome::ok(0);
  }
  const bool leftForLater = capItems(feed, *choice, fresh);

  if (!fresh.empty() && run.stop.load()) {
    logStoppedBeforeAnItem(feed);
    return FeedOutcome::skipped("stopped by a signal");
  }

  const writing w = writeItems(run, sinks, *choice, fresh);
  if (w.failure) {
    FeedOutcome failed = *w.failure;
    failed.lastPosted = w.last;
    return failed;
  }

  // The state moves on only past completed sinks.
  const std::int64_t written = w.written;
  if (w.empty > 0)
    base::logf("[{}] Not posted: {} with no title, no text and no link\n", feed.logName(), base::countOf(w.empty, "item"));
  FeedOutcome outcome =
      w.clean ? FeedOutcome::ok(written) : FeedOutcome::failed("an output was not completed", written);
  outcome.lastPosted = w.last;
  bool stateStored = true;
  if (w.clean && !tuning.dryRun && !choice->store(std::span(fresh).first(static_cast<std::size_t>(w.handled)), true)) {
    stateStored = false;
    outcome = FeedOutcome::failed("the state of the feed was not stored", written);
  }
  // Only a run that left nothing for a later one may have the next fetch
  // answered "not modified".
  if (w.clean && stateStored && !w.stopped && choice->heldBack() == 0 && !leftForLater) fetcher.completed();
  if (w.stopped) base::logf("[{}] Stopped by a signal after {}\n", feed.logName(), base::countOf(written, "item"));
  else if (written < 1) base::logf("[{}] No new items\n", feed.logName());
  else if (tuning.dryRun) base::logf("[{}] would post {}\n", feed.logName(), base::countOf(written, "item"));
  else base::logf("[{}] Processed {} items\n", feed.logName(), written);
  if (w.stopped && outcome.status == FeedOutcome::Status::kOk) {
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
