// The sink of a dry run: prints each article in the digest's entry form
// (app/sinks/digest_entry.h) to a file descriptor; for a feed with an echo,
// as the packet will hold it: converted to the feed's character set (with
// its transliteration) and back, a character that becomes the substitute
// byte 1A hex shown as U+241A (the symbol for substitute). Every line is
// prefixed by the feed's shown address in square brackets and a blank
// ("[url] ", "[url]" for an empty line). An entry is written whole under one process-wide lock, so
// entries of feeds run at once never interleave. Writes nothing else.
#pragma once

#include <memory>

#include "app/config/config.h"
#include "app/sinks/sinks.h"

namespace app {

// `feed` must outlive the sink; `fd` is not owned (standard output by default).
std::unique_ptr<articleSink> newPrintSink(const configFeed& feed, int fd = 1);

}  // namespace app
