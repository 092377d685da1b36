/*
 * Runs a hand-driven HTTP server on loopback for fault tests. A background thread polls the
 * listening socket and a wake pipe, and starts one thread per accepted connection. Each connection
 * thread reads the request head, picks the handler registered for the path, and closes the socket
 * normally unless the handler reset it. All shared state (the handlers, the set of open sockets,
 * the connection threads and the stop flag) is guarded by mu_. The destructor stops things in a
 * fixed order so that every thread can be joined.
 */
#include "rawserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace qvtest {

namespace {

// Codes not listed here get the generic phrase "Status".
const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

}  // namespace

// For example, httpHead(500, "text/plain", 5) gives "HTTP/1.1 500 Internal Server
// Error\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nConnection: close\r\n\r\n".
std::string httpHead(int status, std::string_view type, long long contentLength) {
  std::string h = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
  h += "Content-Type: ";
  h += type;
  h += "\r\n";
  if (contentLength >= 0) h += "Content-Length: " + std::to_string(contentLength) + "\r\n";
  h += "Connection: close\r\n\r\n";
  return h;
}

// Loops over partial sends until every byte is out. MSG_NOSIGNAL makes a vanished peer return an
// error instead of raising SIGPIPE in the test process, and EINTR is retried.
bool RawConn::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// SO_LINGER with a zero timeout makes the close send a reset instead of an orderly shutdown.
// closed_ stops serve from closing the socket a second time, and a repeated call does nothing.
void RawConn::reset() {
  if (closed_) return;
  linger l{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  srv_.forget(fd_);
  closed_ = true;
}

// Waits on the same mutex the destructor holds while it sets stopping_, so the wake-up cannot be
// lost.
void RawConn::waitForStop() {
  std::unique_lock<std::mutex> lock(srv_.mu_);
  srv_.stopCv_.wait(lock, [this] { return srv_.stopping_; });
}

RawServer::RawServer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  // Port 0 lets the kernel choose a free port. The backlog of 1024 leaves room for many clients
  // connecting at once.
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 1024) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("bind/listen on 127.0.0.1 failed");
  port_ = ntohs(addr.sin_port);
  if (::pipe2(wakePipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

// The order matters. First stopping_ is set and waiters are released, then the wake pipe ends
// acceptLoop. Joining the accept thread guarantees conns_ stops growing. Then shutting down the
// still-open sockets unblocks handlers stuck in recv or send, so they can be joined.
RawServer::~RawServer() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  stopCv_.notify_all();
  char b = 0;
  (void)!::write(wakePipe_[1], &b, 1);
  acceptThread_.join();
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);  // unblock reads and sends
  }
  for (auto& t : conns_) t.join();
  ::close(listenFd_);
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
}

void RawServer::on(const std::string& path, Handler h) {
  std::lock_guard<std::mutex> lock(mu_);
  handlers_[path] = std::move(h);
}

std::string RawServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// A readable wake pipe ends the loop even when a connection is also pending. A failed accept is
// skipped and polling resumes.
void RawServer::acceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++accepted_;
    // The socket is recorded and its thread is started under mu_, so the destructor sees every
    // connection.
    std::lock_guard<std::mutex> lock(mu_);
    open_.insert(fd);
    conns_.emplace_back([this, fd] { serve(fd); });
  }
}

void RawServer::forget(int fd) {
  std::lock_guard<std::mutex> lock(mu_);
  // A socket is closed only if it is still in open_, so reset followed by the end of serve cannot
  // close it twice.
  if (open_.erase(fd) != 0) ::close(fd);
}

void RawServer::serve(int fd) {
  RawConn conn(*this, fd);
  std::string head;
  char buf[4096];
  // Reads until the blank line that ends the head, or until 64 KiB, end of stream or an error,
  // whichever comes first.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    head.append(buf, static_cast<std::size_t>(n));
  }
  // "GET /path?query HTTP/1.1"
  auto sp1 = head.find(' ');
  auto sp2 = sp1 == std::string::npos ? std::string::npos : head.find(' ', sp1 + 1);
  if (sp2 != std::string::npos) {
    conn.path_ = head.substr(sp1 + 1, sp2 - sp1 - 1);
    // The path is the text between the first two spaces with any query cut off. For example, "GET
    // /f.xml?a=1 HTTP/1.1" gives "/f.xml".
    conn.path_ = conn.path_.substr(0, conn.path_.find('?'));
  }
  Handler h;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The handler is copied under the lock and run outside it. A handler can therefore block, or
    // call waitForStop (which takes mu_), while on() replaces handlers.
    if (auto it = handlers_.find(conn.path_); it != handlers_.end()) h = it->second;
  }
  if (h) {
    h(conn);
  } else {
    const std::string body = "not here";
    conn.send(httpHead(404, "text/plain", static_cast<long long>(body.size())) + body);
  }
  // A normal end shuts down the writing side first and then closes the socket.
  if (!conn.closed_) {
    ::shutdown(fd, SHUT_WR);
    forget(fd);
  }
}

}  // namespace qvtest
