// A proxy on loopback that answers only CONNECT, for a fixed set of
// targets, each tunnelled to a local port: how a client that cannot be told
// to connect elsewhere (WinHTTP) reaches a loopback server while it keeps
// the URL's host name for TLS.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"

namespace vorlan::test_support {

class ConnectProxy {
 public:
  // `routes` maps "host:port" (host in lower case) to a port on 127.0.0.1;
  // every other target is refused with 403.
  explicit ConnectProxy(std::map<std::string, int> routes);
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  // Listens on 127.0.0.1 on a free port.
  Status Start();
  int Port() const { return port_; }

 private:
  void AcceptLoop();
  void Serve(int client);
  void Track(int socket);
  void Forget(int socket);

  std::map<std::string, int> routes_;
  int listener_ = -1;
  int port_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> tunnels_;
  std::vector<int> open_sockets_;  // shut down on stop, so no tunnel outlives the proxy
};

}  // namespace vorlan::test_support
