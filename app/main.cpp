// quorvane: turns web feeds into FTN echomail. One argument, the YAML
// configuration; every feed is handled once, one worker thread each. The
// options (app/cli.h) check a configuration, try it without writing, or
// start every feed from now.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/cli.h"
#include "app/config/check.h"
#include "app/config/config.h"
#include "app/config/echo_name.h"
#include "app/config/opml_import.h"
#include "app/run/chosen_feeds.h"
#include "app/run/feed_slots.h"
#include "app/run/feed_status.h"
#include "app/run/run.h"
#include "app/run/run_summary.h"
#include "app/state/forget.h"
#include "app/version.h"
#include "base/error.h"
#include "base/file.h"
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

// Handles the options that end the program before any configuration is
// read (usage, errors, --help, --version): returns the exit status, or -1
// when the program goes on with `cl`.
int answerWithoutConfig(const app::CommandLine& cl, const std::string& banner, const char* prog) {
  switch (cl.mode) {
    case app::CliMode::kUsage:
      std::fputs(fmt::format("{}\nUsage: {} <config.yaml>\n", banner, prog).c_str(), stderr);
      return 1;
    case app::CliMode::kError:
      std::fputs(fmt::format("{}: {}\nTry \"{} --help\".\n", prog, cl.error, prog).c_str(), stderr);
      return 1;
    case app::CliMode::kHelp:
      std::fputs(app::helpText(banner, prog).c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case app::CliMode::kVersion:
      std::fputs(app::versionText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case app::CliMode::kImportOpml: {
      auto yaml = app::importOpmlFile(cl.opmlPath, {.stateDir = cl.stateDir, .echoPrefix = cl.echoPrefix});
      if (!yaml) {
        std::fputs(fmt::format("{}: {}\n", prog, yaml.error().message()).c_str(), stderr);
        return 1;
      }
      std::fputs(yaml->c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    default:
      return -1;
  }
}

// The hint that follows the error of an invalid echo name: the feed and the
// byte at fault. "" for another error.
std::string echoHintFor(const app::config& conf, const base::Error& error) {
  for (const app::configFeed& feed : conf.Feeds) {
    const std::string fault = app::echoNameFault(feed.Echo);
    if (fault.empty() || feed.Echo.empty()) continue;
    if (error.message() == fmt::format("\"Echo\" name {} can't be longer than 60 characters or include non-valid ASCII",
                                       base::quote(feed.Echo)))
      return app::echoNameHint(feed.logName(), feed.Echo, fault);
  }
  return {};
}

// --status and --forget: they read or remove the feeds' state files, and
// fetch nothing. Returns the exit status.
int answerFromState(const app::CommandLine& cl, const app::config& conf) {
  if (cl.mode == app::CliMode::kStatus) {
    const std::int64_t now = base::now().sec;
    std::vector<app::FeedStatus> feeds;
    feeds.reserve(conf.Feeds.size());
    for (const app::configFeed& feed : conf.Feeds) feeds.push_back(app::readFeedStatus(feed, now));
    std::fputs((cl.json ? app::statusJson(feeds) : app::statusTable(feeds)).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  int status = 0;
  for (const app::configFeed& feed : conf.Feeds) {
    auto removed = app::forgetFeed(feed.TimestampFile);
    if (!removed) {
      std::fputs(fmt::format("[{}] Cannot forget the feed: {}\n", feed.logName(), removed.error().message()).c_str(),
                 stderr);
      status = 1;
      continue;
    }
    std::string line = fmt::format("[{}] ", feed.logName());
    if (removed->empty()) line += "Nothing to remove: the feed has no state files";
    else line += "Removed " + base::quote(removed->front());
    for (std::size_t i = 1; i < removed->size(); ++i) line += ", " + base::quote((*removed)[i]);
    if (!removed->empty()) line += "; its next run posts what the feed holds";
    std::fputs((line + "\n").c_str(), stdout);
  }
  return std::fflush(stdout) == 0 ? status : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard error or output (a pipe whose reader left) must not end
  // the run at the next line: the write fails and the run carries on.
  ::signal(SIGPIPE, SIG_IGN);
  raiseOpenFileLimit();
  const std::string banner = fmt::format("Quorvane {} by the quorvane developers", app::kVersion);
  const app::CommandLine cl = app::parseCommandLine(argc, argv);
  if (int status = answerWithoutConfig(cl, banner, argc > 0 ? argv[0] : "quorvane"); status >= 0) return status;
  const std::string& path = cl.configPath;
  handleStopSignals();

  auto cfg = app::newConfig(path);
  if (!cfg) base::fatal(cfg.error().message());
  // --feed: the feeds named, checked before anything is written.
  std::vector<std::size_t> chosen;
  if (!cl.feeds.empty()) {
    auto found = app::findFeeds(*cfg, cl.feeds);
    if (!found) {
      std::fputs(fmt::format("{}: {}\n", argv[0], found.error().message()).c_str(), stderr);
      return 1;
    }
    chosen = std::move(*found);
  }

  // --check and --dry-run are run by hand: their log stays on standard error.
  base::FileDescriptor logFd;
  if (!cfg->Logfile.empty() && (cl.mode == app::CliMode::kRun || cl.mode == app::CliMode::kCatchUp)) {
    logFd = base::FileDescriptor(::open(cfg->Logfile.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!logFd) {
      base::Error err = base::sysError("open", cfg->Logfile, errno);
      base::fatalf("Cannot open log file {}: {}", base::quote(cfg->Logfile), err.message());
    }
    base::setLogFd(logFd.get());
  }

  base::logLine(banner);

  if (cl.mode == app::CliMode::kCheck) {
    // Every broken rule and every unknown key is a problem of its own.
    std::vector<base::Error> broken;
    (void)cfg->validate(&broken);
    for (base::Error& e : broken)
      if (std::string hint = echoHintFor(*cfg, e); !hint.empty()) e = base::Error(e.message() + "\n" + hint);
    if (!cl.feeds.empty()) app::keepFeeds(*cfg, chosen);
    std::string report;
    const bool fine = app::checkConfig(*cfg, broken, report);
    std::fputs(report.c_str(), stdout);
    return std::fflush(stdout) == 0 && fine ? 0 : 1;
  }
  if (auto st = cfg->validate(); !st) {
    if (std::string hint = echoHintFor(*cfg, st.error()); !hint.empty()) {
      base::logLine(st.error().message());
      base::fatal(hint);
    }
    base::fatal(st.error().message());
  }
  if (!cl.feeds.empty()) app::keepFeeds(*cfg, chosen);

  const app::config& conf = *cfg;
  if (cl.mode == app::CliMode::kStatus || cl.mode == app::CliMode::kForget) return answerFromState(cl, conf);
  // At most max_parallel_feeds feeds run at once: a pool of that many
  // workers takes the feeds in their order, the next feed as a worker frees.
  app::FeedSlots slots(static_cast<std::size_t>(conf.MaxParallelFeeds));
  app::RunTuning tuning;
  tuning.slots = &slots;
  tuning.dryRun = cl.mode == app::CliMode::kDryRun;
  const base::Time start = base::now();
  tuning.catchUp = cl.mode == app::CliMode::kCatchUp;

  // Each feed's run fills its own entry; they are read after every join.
  std::vector<app::FeedOutcome> outcomes(conf.Feeds.size());
  std::atomic<std::size_t> nextFeed{0};
  auto work = [&conf, &tuning, &outcomes, &nextFeed] {
    for (std::size_t i; (i = nextFeed.fetch_add(1)) < conf.Feeds.size();)
      outcomes[i] = app::doFeed(conf, conf.Feeds[i], tuning);
  };
  const std::size_t poolSize =
      std::min(conf.Feeds.size(), static_cast<std::size_t>(std::max<std::int64_t>(1, conf.MaxParallelFeeds)));
  std::vector<std::thread> workers;
  workers.reserve(poolSize);
  for (std::size_t k = 0; k < poolSize; ++k) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had (a process limit): fewer workers
    }
  }
  if (workers.empty()) work();  // not even one: the feeds run here
  for (auto& w : workers) w.join();
  const int stoppedBy = stopSignal.load();
  if (stoppedBy != 0) base::logf("Stopped by {}", signalName(stoppedBy));
  app::finishRun(conf, outcomes, start, tuning.dryRun);

  if (logFd) {
    base::setLogFd(2);
    if (int errc = logFd.close(); errc != 0) {
      base::Error err = base::sysError("close", cfg->Logfile, errc);
      base::fatalf("Cannot close log file {}: {}", base::quote(cfg->Logfile), err.message());
    }
  }
  return app::runExitStatus(stoppedBy != 0, cl.failOnFeedErrors, outcomes);
}
