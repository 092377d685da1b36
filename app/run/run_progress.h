// The progress of a feed's run through its sinks, stored as it goes.
//
// After each item the run asks whether some output became durable by itself
// (a packet was finished: articleSink::Settled rose); then every sink is
// synced (the digest) and the choice of new items stores how far every sink
// got (NewItemsChoice::store, with the records written so far), so that a
// crash or kill repeats at most the items of the packet being written.
// Without a sink that finishes its output as it goes (no packets, or
// pkt_max_messages 0), the digest is synced and the progress stored once
// `interval` has passed since the last store: at most one store a second by
// default, so that a crash repeats about a second of entries at most and a
// long run does not wait on the disk per entry.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "app/config/config.h"
#include "app/select/new_items.h"
#include "app/sinks/sinks.h"

namespace app {

// How often the digest alone is synced and the progress stored.
inline constexpr std::chrono::milliseconds kProgressInterval{1000};

class RunProgress {
 public:
  using Clock = std::chrono::steady_clock;

  // `sinks`, `choice` and `fresh` (the records written, in order) must
  // outlive the object. An `interval` of 0 stores the progress after every
  // item.
  RunProgress(const configFeed& feed, std::vector<std::unique_ptr<articleSink>>& sinks, NewItemsChoice& choice,
              std::span<const NewItem> fresh, Clock::duration interval = kProgressInterval);

  // After the item `written` (counted from 1, skipped items included) went
  // to every sink: stores the progress when it moved on. False, with a log line, when a sink cannot
  // sync or the state cannot be stored: the run takes no further item.
  bool afterItem(std::int64_t written);
  // The item `handled` (counted from 1) went to no sink (there was nothing
  // to post): it is stored as handled with the articles before it.
  void skipped(std::int64_t handled) { skipped_.push_back(handled); }

 private:
  const configFeed& feed_;
  std::vector<std::unique_ptr<articleSink>>& sinks_;
  NewItemsChoice& choice_;
  std::span<const NewItem> fresh_;
  std::vector<std::int64_t> last_;  // per sink: Settled() at the last look
  bool selfSettling_ = false;
  Clock::duration interval_;
  Clock::time_point lastStore_;  // of the last store, or the start
  std::int64_t stored_ = 0;      // items stored as handled
  std::vector<std::int64_t> skipped_;  // the items that went to no sink, ascending

  // How many items are handled once `articles` of them are settled: those
  // and the skipped items among and right after them.
  std::int64_t itemsOf(std::int64_t articles) const;
};

}  // namespace app
