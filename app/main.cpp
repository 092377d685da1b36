// quorvane: turns web feeds into FTN echomail. One argument, the YAML
// configuration; every feed is handled once, one worker thread each.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <latch>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/config.h"
#include "app/feed_slots.h"
#include "app/run.h"
#include "app/version.h"
#include "base/error.h"
#include "base/log.h"
#include "base/quote.h"

namespace {

// Every fetching feed holds a few descriptors: the soft limit (often 1,024)
// is raised as far as the hard one allows.
void raiseOpenFileLimit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &lim);
  }
}

}  // namespace

int main(int argc, char** argv) {
  raiseOpenFileLimit();
  const std::string banner = fmt::format("Quorvane {} by the quorvane developers", app::kVersion);
  if (argc < 2) {
    std::string usage = fmt::format("{}\nUsage: {} <config.yaml>\n", banner, argc > 0 ? argv[0] : "quorvane");
    std::fputs(usage.c_str(), stderr);
    return 1;
  }
  const std::string path = argv[1];

  auto cfg = app::newConfig(path);
  if (!cfg) base::fatal(cfg.error().message());

  int logFd = -1;
  if (!cfg->Logfile.empty()) {
    logFd = ::open(cfg->Logfile.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (logFd < 0) {
      base::Error err = base::sysError("open", cfg->Logfile, errno);
      base::fatalf("Cannot open log file {}: {}", base::quote(cfg->Logfile), err.message());
    }
    base::setLogFd(logFd);
  }

  base::logLine(banner);

  if (auto st = cfg->validate(); !st) base::fatal(st.error().message());

  const app::config& conf = *cfg;
  // One worker per feed; at most max_parallel_feeds of them fetch and
  // handle their feed at once, the others wait for a slot.
  app::feedSlots slots(static_cast<std::size_t>(conf.MaxParallelFeeds));
  app::runTuning tuning;
  tuning.slots = &slots;
  std::latch done(static_cast<std::ptrdiff_t>(conf.Feeds.size()));
  std::vector<std::thread> workers;
  workers.reserve(conf.Feeds.size());
  for (const auto& feed : conf.Feeds) {
    try {
      workers.emplace_back([&conf, &feed, &done, &tuning] { app::doFeed(conf, feed, done, tuning); });
    } catch (const std::system_error&) {
      // No thread to be had (a process limit): run this feed here instead.
      app::doFeed(conf, feed, done, tuning);
    }
  }
  done.wait();
  for (auto& w : workers) w.join();

  if (logFd >= 0) {
    if (::close(logFd) != 0) {
      base::Error err = base::sysError("close", cfg->Logfile, errno);
      base::setLogFd(2);
      base::fatalf("Cannot close log file {}: {}", base::quote(cfg->Logfile), err.message());
    }
  }
  return 0;
}
