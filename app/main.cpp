// quorvane: turns web feeds into FTN echomail. One argument, the YAML
// configuration; every feed is handled once, one worker thread each.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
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

std::atomic<int> stopSignal{0};

const char* signalName(int sig) { return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "a signal"; }

// SIGTERM and SIGINT are blocked in every thread and taken by one thread of
// their own: the first asks the feeds' runs to stop (each closes its sinks
// and stores the time of what it wrote completely), a second ends the
// process at once. Without that thread the signals keep their default.
void handleStopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigset_t old;
  if (pthread_sigmask(SIG_BLOCK, &set, &old) != 0) return;
  try {
    std::thread([set] {
      for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        if (stopSignal.exchange(sig) == 0) {
          base::logf("Received {}: no new items are taken; the outputs are completed, then the run stops",
                     signalName(sig));
          app::stopRequest().store(true);
        } else {
          base::logf("Received {} again: stopping at once", signalName(sig));
          _exit(1);
        }
      }
    }).detach();
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
}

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
  handleStopSignals();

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
  const int stoppedBy = stopSignal.load();
  if (stoppedBy != 0) base::logf("Stopped by {}", signalName(stoppedBy));

  if (logFd >= 0) {
    if (::close(logFd) != 0) {
      base::Error err = base::sysError("close", cfg->Logfile, errno);
      base::setLogFd(2);
      base::fatalf("Cannot close log file {}: {}", base::quote(cfg->Logfile), err.message());
    }
  }
  return stoppedBy != 0 ? 1 : 0;
}
