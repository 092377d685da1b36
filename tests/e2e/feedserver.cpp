/*
 * Serves in-memory bodies per path over loopback on a port the system picks. One GET handler takes
 * every path: under the mutex it counts the hit and copies the path's hook and body, then runs the
 * hook unlocked and answers with the body or a 404. The constructor binds, widens the backlog and
 * waits for the accept thread to run; the destructor stops and joins it.
 */
#include "feedserver.h"

#include <sys/socket.h>

#include <chrono>

namespace qvtest {

std::string rss(const std::vector<FeedItem>& items) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>t</title>\n";
  for (const auto& it : items) {
    s += "<item><title>" + it.title + "</title><link>" + it.link + "</link>";
    if (!it.guid.empty()) s += "<guid>" + it.guid + "</guid>";
    if (!it.pubDate.empty()) s += "<pubDate>" + it.pubDate + "</pubDate>";
    s += "<description>" + it.description + "</description></item>\n";
  }
  s += "</channel></rss>\n";
  return s;
}

FeedServer::FeedServer() {
  // A large pool lets many concurrent feed requests, and hooks that sleep, be served side by side.
  svr_.new_task_queue = [] { return new httplib::ThreadPool(32); };
  svr_.set_keep_alive_max_count(1);
  svr_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    std::function<void()> hook;
    std::pair<std::string, std::string> body;
    bool found = false;
    {
      std::lock_guard<std::mutex> lock(mu_);
      ++hits_[req.path];
      if (auto h = hooks_.find(req.path); h != hooks_.end()) hook = h->second;
      if (auto b = bodies_.find(req.path); b != bodies_.end()) {
        body = b->second;
        found = true;
      }
    }
    // The hook runs without the lock, so it may sleep or call set() without holding up other
    // requests; the body was copied before it, so such a set() shows only on later requests.
    if (hook) hook();
    if (!found) {
      res.status = 404;
      res.set_content("not here", "text/plain");
      return;
    }
    res.set_content(body.first, body.second.c_str());
  });
  // The library listens with a backlog of 5; hundreds of feeds connect at
  // once, and an overflowing queue means retransmissions and resets.
  int listenFd = -1;
  // listenFd is a local captured by reference, filled during the bind below with the listening
  // socket.
  svr_.set_socket_options([&listenFd](socket_t sock) {
    httplib::default_socket_options(sock);
    listenFd = sock;
  });
  port_ = svr_.bind_to_any_port("127.0.0.1");
  if (listenFd >= 0) ::listen(listenFd, 1024);
  thread_ = std::thread([this] { svr_.listen_after_bind(); });
  // stop() before the accept loop runs would be lost, and the join would hang.
  while (!svr_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FeedServer::~FeedServer() {
  svr_.stop();
  thread_.join();
}

void FeedServer::set(const std::string& path, std::string body, std::string type) {
  std::lock_guard<std::mutex> lock(mu_);
  bodies_[path] = {std::move(body), std::move(type)};
}

void FeedServer::onRequest(const std::string& path, std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(mu_);
  hooks_[path] = std::move(hook);
}

std::string FeedServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int FeedServer::hits(const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  // operator[] makes a path never requested count as 0.
  return hits_[path];
}

}  // namespace qvtest
