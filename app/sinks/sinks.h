// Article sinks: the destinations of a feed's articles.
//
// A sink opens nothing when it is built; it opens its output at its first
// Write and completes it at Close. The per-feed run calls Close exactly once
// for every sink it built, also when Write was never called or has failed.
// A sink belongs to one worker; there is no locking.
#pragma once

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
};

// The text digest: appends one entry per article to `filename`.
std::unique_ptr<articleSink> newFileSink(const std::string& filename);

// Echomail: one message per article in packets in the inbound directory.
// `cfg` and `feed` must outlive the sink.
std::unique_ptr<articleSink> newPktSink(const config& cfg, const configFeed& feed);

}  // namespace app
