// Article sinks: the destinations of a feed's articles.
//
// A sink opens nothing when it is built; it opens its output at its first
// Write and completes it at Close. The per-feed run calls Close exactly once
// for every sink it built, also when Write was never called or has failed.
// A sink belongs to one worker; there is no locking.
//
// An article is settled once it is durable: in a packet that was finished
// (written, synced and under its final name), or in the digest after a sync
// (Sync, or Close, which syncs it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/config/config.h"
#include "app/item/article.h"
#include "base/result.h"

namespace app {

class articleSink {
 public:
  virtual ~articleSink() = default;
  // Completes the output (closes the file, finishes the open packet).
  virtual base::Status Close() = 0;
  // Names the sink in log lines; may change with the sink's state.
  virtual std::string String() const = 0;
  // Outputs one article; the sink reads it during the call only.
  virtual base::Status Write(const article& a) = 0;

  // Progress: how many of the articles written are durable, so that the run
  // can store its state as it goes and a crash repeats only what was not.
  // -1: the sink keeps nothing (a printout), and does not count.
  virtual std::int64_t Settled() const { return -1; }
  // True when the sink makes articles durable by itself as it goes (a packet
  // is finished every pkt_max_messages messages); the run then syncs the
  // other sinks each time Settled() rises.
  virtual bool SettlesByItself() const { return false; }
  // Makes every article written so far durable where the sink can (the
  // digest is synced); an open packet stays as it is.
  virtual base::Status Sync() { return base::ok(); }
};

// The text digest: appends one entry per article to `filename`.
std::unique_ptr<articleSink> newFileSink(const std::string& filename);

// Echomail: one message per article in packets in the inbound directory.
// `cfg` and `feed` must outlive the sink.
std::unique_ptr<articleSink> newPktSink(const config& cfg, const configFeed& feed);

}  // namespace app
