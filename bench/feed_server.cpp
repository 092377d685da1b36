// A loopback HTTP server for the whole-run workloads (bench/workload.py): serves
// the files of one directory, each read into memory on its first request, so
// the server costs little of the cores the measured program runs on.
//
//   feed_server DIR   prints the port it listens on (127.0.0.1), then serves
//                     until its standard input closes.
//
// A file NAME.gz beside a requested NAME (which may be absent) is sent with
// "Content-Encoding: gzip". Every response closes its connection.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

struct Body {
  std::string bytes;
  bool gzip = false;
};

class Files {
 public:
  explicit Files(std::string dir) : dir_(std::move(dir)) {}

  // The body for a request path, or null when there is no such file.
  std::shared_ptr<const Body> get(const std::string& path) {
    if (path.find("..") != std::string::npos) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = cache_.find(path);
    if (it != cache_.end()) return it->second;
    auto body = std::make_shared<Body>();
    if (read(dir_ + path + ".gz", body->bytes)) body->gzip = true;
    else if (!read(dir_ + path, body->bytes)) return nullptr;
    cache_.emplace(path, body);
    return body;
  }

 private:
  static bool read(const std::string& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = std::move(s).str();
    return true;
  }

  std::string dir_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const Body>> cache_;
};

// Thousands of feeds connect at once, and the library listens with a queue of
// 5 pending connections: a full queue drops a SYN, which stalls that fetch for
// the second of its retransmission. Listening again on the bound socket
// lengthens the queue.
void lengthenQueue(int port) {
  for (int fd = 3; fd < 1024; ++fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    int listening = 0;
    socklen_t optLen = sizeof listening;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0 && addr.sin_family == AF_INET &&
        ntohs(addr.sin_port) == port &&
        ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optLen) == 0 && listening) {
      ::listen(fd, 4096);
      return;
    }
  }
}

const char* contentType(const std::string& path) {
  if (path.ends_with(".json")) return "application/feed+json";
  if (path.ends_with(".atom")) return "application/atom+xml";
  return "application/rss+xml";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: feed_server DIR\n");
    return 2;
  }
  Files files(std::string(argv[1]) + "/");
  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(16); };
  server.set_keep_alive_max_count(1);
  server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    auto body = files.get(req.path);
    if (!body) {
      res.status = 404;
      return;
    }
    // A validator from the path and the size, for the runs that fetch
    // conditionally: a repeated request is answered "304 Not Modified".
    const std::string etag = "\"" + std::to_string(std::hash<std::string>{}(req.path) ^ body->bytes.size()) + "\"";
    res.set_header("ETag", etag);
    if (req.get_header_value("If-None-Match") == etag) {
      res.status = 304;
      return;
    }
    if (body->gzip) res.set_header("Content-Encoding", "gzip");
    // The cached body outlives the response; the provider hands it out in pieces.
    res.set_content_provider(body->bytes.size(), contentType(req.path),
                             [body](size_t offset, size_t length, httplib::DataSink& sink) {
                               return sink.write(body->bytes.data() + offset, length);
                             });
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port < 0) {
    std::fprintf(stderr, "feed_server: cannot listen on 127.0.0.1\n");
    return 1;
  }
  lengthenQueue(port);
  std::printf("%d\n", port);
  std::fflush(stdout);
  std::thread stopper([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    server.stop();
  });
  server.listen_after_bind();
  stopper.join();
  return 0;
}
