// A cpp-httplib server on 127.0.0.1 and a free port, run on its own thread
// for the life of the object. Tests register handlers on `http` before
// calling start().
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <zlib.h>

namespace qvtest {

// Hands the server's connections to a thread pool, counting them. A
// connection's port tells nothing: on loopback the kernel gives a closed
// connection's port to the next one at once.
class CountingQueue : public httplib::TaskQueue {
 public:
  explicit CountingQueue(std::atomic<int>& count) : count_(count) {}
  void enqueue(std::function<void()> fn) override {
    ++count_;
    pool_.enqueue(std::move(fn));
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  std::atomic<int>& count_;
  httplib::ThreadPool pool_{CPPHTTPLIB_THREAD_POOL_COUNT};
};

class LoopbackServer {
 public:
  LoopbackServer() {
    http.set_keep_alive_timeout(1);  // quick shutdown
    http.new_task_queue = [this] { return new CountingQueue(connections_); };
  }
  ~LoopbackServer() {
    http.stop();
    if (thread_.joinable()) thread_.join();
  }
  void start() {
    port_ = http.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }
  // The connections accepted so far.
  int connections() const { return connections_.load(); }

  httplib::Server http;

 private:
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// gzip-compressed form of `s` (for Content-Encoding: gzip replies).
inline std::string gzip(const std::string& s) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, s.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
  zs.avail_in = static_cast<uInt>(s.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

}  // namespace qvtest
