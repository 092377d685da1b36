// A loopback HTTP server for tests that serves feeds from memory.
//
//   qvtest::FeedServer srv;
//   srv.set("/a.xml", qvtest::rss({...}));
//   std::string url = srv.url("/a.xml");
//
// Paths can be changed while the server runs; a hook runs before a path is
// served (for example to change the file system mid-run).
#pragma once

#include <httplib.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

struct FeedItem {
  std::string title, link, guid, pubDate, description;
};

// An RSS 2.0 document; texts are inserted as written (escape them yourself).
std::string rss(const std::vector<FeedItem>& items);

class FeedServer {
 public:
  FeedServer();
  ~FeedServer();
  void set(const std::string& path, std::string body, std::string type = "application/rss+xml");
  void onRequest(const std::string& path, std::function<void()> hook);
  std::string url(const std::string& path) const;
  int port() const { return port_; }
  int hits(const std::string& path);

 private:
  httplib::Server svr_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mu_;
  std::map<std::string, std::pair<std::string, std::string>> bodies_;
  std::map<std::string, std::function<void()>> hooks_;
  std::map<std::string, int> hits_;
};

}  // namespace qvtest
