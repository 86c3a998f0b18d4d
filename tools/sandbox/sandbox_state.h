// Where the sandbox listens, told to scripts and tests through files in
// its state directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vorlan::sandbox {

// The host and port a client connects to for an https origin.
struct Endpoint {
  std::string Host;
  int Port = 443;
};

Result<Endpoint> EndpointOf(std::string_view origin);

// Every host of the built-in origins, so that one certificate serves each
// service a later sandbox adds.
std::vector<std::string> BuiltInHosts();

// The VORLAN_TEST_CONNECT_TO value sending each endpoint to the sandbox.
std::string ConnectTo(const std::vector<Endpoint>& endpoints, int local_port);

struct SandboxState {
  std::string CAFile;
  std::string ConnectTo;
  int Port = 0;
};

inline constexpr std::string_view kPortFile = "port";
inline constexpr std::string_view kEnvFile = "sandbox.env";

// Writes one file of the state directory atomically.
Status WriteStateFile(const std::string& dir, std::string_view name, std::string_view content);

// Writes `dir`/port and then `dir`/sandbox.env (shell exports of the test
// hooks), each atomically, so that a reader who sees sandbox.env sees both.
Status WriteState(const std::string& dir, const SandboxState& state);
// Takes the two files away again, so that nobody connects to a stopped
// sandbox.
void RemoveState(const std::string& dir);

}  // namespace vorlan::sandbox
