// A loopback TCP server for tests that need replies an HTTP library would
// never send: a connection reset in the middle of a body, a Content-Length
// that does not match the body, a server that accepts and then says nothing.
//
//   qvtest::RawServer srv;
//   srv.on("/reset", [](qvtest::RawConn& c) {
//     c.send(qvtest::httpHead(200, "application/rss+xml", 5000));
//     c.send(std::string(100, 'x'));
//     c.reset();
//   });
//   std::string url = srv.url("/reset");
//
// Every connection gets its own thread. The server reads the request head
// (up to the empty line), then runs the handler registered for the request
// path (a 404 reply when there is none); when the handler returns, the
// connection is closed in the ordinary way unless the handler reset it.
// Handlers may block in RawConn::waitForStop(), which returns when the server
// is destroyed; the destructor also unblocks every read and send and joins
// every thread. Handlers may be registered while the server runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qvtest {

class RawServer;

// One accepted connection, as a handler sees it.
class RawConn {
 public:
  // The path of the request line ("/feed.xml").
  const std::string& path() const { return path_; }
  // Sends every byte; false when the peer has gone or the server stops.
  bool send(std::string_view bytes);
  // Closes with a reset (SO_LINGER 0): the peer sees "connection reset".
  void reset();
  // Blocks until the server stops: a reply that never comes.
  void waitForStop();

 private:
  friend class RawServer;
  RawConn(RawServer& srv, int fd) : srv_(srv), fd_(fd) {}
  RawServer& srv_;
  int fd_;
  std::string path_;
  bool closed_ = false;
};

// "HTTP/1.1 <status> <reason>\r\n" with Content-Type, a Content-Length of
// `contentLength` (none when it is negative) and "Connection: close".
std::string httpHead(int status, std::string_view type, long long contentLength);

class RawServer {
 public:
  using Handler = std::function<void(RawConn&)>;

  RawServer();
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  void on(const std::string& path, Handler h);
  std::string url(const std::string& path) const;
  int port() const { return port_; }
  // Connections accepted so far.
  int accepted() const { return accepted_.load(); }

 private:
  friend class RawConn;
  void acceptLoop();
  void serve(int fd);
  void forget(int fd);

  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::thread acceptThread_;

  std::mutex mu_;
  std::condition_variable stopCv_;
  bool stopping_ = false;
  std::map<std::string, Handler> handlers_;
  std::set<int> open_;  // connection sockets not yet closed
  std::vector<std::thread> conns_;
};

}  // namespace qvtest
