#include "tests/support/connect_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace vorlan::test_support {
namespace {

// Longer request heads are refused; a CONNECT head is a few lines.
constexpr std::size_t kMaxHead = 8192;

bool writeAll(int socket, std::string_view data) {
  while (!data.empty()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a peer that has gone
    // away an error here instead of a SIGPIPE that would end the test process.
    const ssize_t written = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
    if (written <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The request head, up to and including its empty line; empty when the
// client closed or sent too much first.
std::string readHead(int socket) {
  std::string head;
  char byte = 0;
  // One byte at a time, so that nothing after the head (the TLS hello) is
  // taken from the socket.
  while (head.size() < kMaxHead && ::recv(socket, &byte, 1, 0) == 1) {
    head += byte;
    if (head.ends_with("\r\n\r\n")) return head;
  }
  return {};
}

// "host:port" of "CONNECT host:port HTTP/1.1", the host in lower case.
std::string connectTarget(std::string_view head) {
  constexpr std::string_view kMethod = "CONNECT ";
  if (!head.starts_with(kMethod)) return {};
  head.remove_prefix(kMethod.size());
  // "CONNECT Example.test:443 HTTP/1.1" gives "example.test:443", port included, which is the form
  // of the route keys.
  std::string target(head.substr(0, head.find(' ')));
  std::transform(target.begin(), target.end(), target.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return target;
}

int connectLoopback(int port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket);
    return -1;
  }
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return socket;
}

// Copies bytes both ways until either side closes.
void relay(int a, int b) {
  pollfd fds[] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  char buffer[16384];
  for (;;) {
    if (::poll(fds, 2, -1) < 0) return;
    for (int i = 0; i < 2; ++i) {
      // poll reports POLLHUP and POLLERR unasked. Reading on them too lets recv return 0 or an
      // error and end the tunnel; skipping them would make this loop spin.
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t count = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (count <= 0) return;
      if (!writeAll(fds[1 - i].fd, {buffer, static_cast<std::size_t>(count)})) return;
    }
  }
}

}  // namespace

ConnectProxy::ConnectProxy(std::map<std::string, int> routes) : routes_(std::move(routes)) {}

ConnectProxy::~ConnectProxy() {
  if (listener_ < 0) return;
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  // Not joinable when Start() made the socket but could not listen. Once this thread is joined,
  // tunnels_ no longer grows, so it can be walked below without the lock.
  if (acceptor_.joinable()) acceptor_.join();
  ::close(listener_);
  {
    const std::lock_guard lock(mutex_);
    // Only shut down, which wakes a blocked recv or poll; each Serve() closes its own sockets. The
    // lock must be released before the joins, because Forget() needs it for a tunnel to finish.
    for (const int socket : open_sockets_) ::shutdown(socket, SHUT_RDWR);
  }
  for (std::thread& tunnel : tunnels_) tunnel.join();
}

Status ConnectProxy::Start() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) return Error("connect proxy: cannot make a socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in the zeroed address is 0, so the kernel picks a free one, and getsockname reads
  // back which.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return Error("connect proxy: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return Ok();
}

void ConnectProxy::AcceptLoop() {
  for (;;) {
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) {
      if (stopping_ || errno != EINTR) return;
      continue;
    }
    // Held over both insertions, so the new thread cannot reach Forget() before its client is
    // listed.
    const std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(client);
      return;
    }
    open_sockets_.push_back(client);
    tunnels_.emplace_back([this, client] { Serve(client); });
  }
}

void ConnectProxy::Serve(int client) {
  const std::string target = connectTarget(readHead(client));
  const auto route = routes_.find(target);
  if (route == routes_.end()) {
    writeAll(client, target.empty() ? "HTTP/1.1 405 Method Not Allowed\r\n\r\n"
                                    : "HTTP/1.1 403 Forbidden\r\n\r\n");
  } else if (const int server = connectLoopback(route->second); server < 0) {
    writeAll(client, "HTTP/1.1 502 Bad Gateway\r\n\r\n");
  } else {
    Track(server);
    if (writeAll(client, "HTTP/1.1 200 Connection Established\r\n\r\n")) relay(client, server);
    // Must come before the close: the kernel may give a closed descriptor's number to a new
    // socket, which the destructor would then shut down by mistake.
    Forget(server);
    ::close(server);
  }
  Forget(client);
  ::close(client);
}

void ConnectProxy::Track(int socket) {
  const std::lock_guard lock(mutex_);
  // The destructor may already have gone through the list, so a socket that arrives late is shut
  // down here; otherwise its relay could block and the join would never return.
  if (stopping_) ::shutdown(socket, SHUT_RDWR);
  open_sockets_.push_back(socket);
}

void ConnectProxy::Forget(int socket) {
  const std::lock_guard lock(mutex_);
  std::erase(open_sockets_, socket);
}

}  // namespace vorlan::test_support
