// One end-to-end test's world: a throw-away HOME with the real node, npm and
// Codex CLI on PATH, a loopback model catalog, and the real vorlan binary
// run inside it. Every run is checked for leaked secrets.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/https_server.h"
#include "tests/support/pty_harness.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"

namespace vorlan::testing {

// The Codex CLI that scripts/setup installs into the checkout.
std::string CodexBinDir();
// The directory of `node` on the test's own PATH.
std::string NodeBinDir();

// The sandbox's catalog routes, and its plugin mirror on the Git host, on
// an in-process loopback HTTPS server whose certificate names the built-in
// hosts. The mirror serves the sandbox's own manifest unless given one.
class CatalogServer {
 public:
  CatalogServer(std::string key, std::vector<std::string> models);
  CatalogServer(std::string key, std::vector<std::string> models, std::string mirror_manifest);
  const std::string& CAFile() const { return certificates_.CAFile; }
  // The VORLAN_TEST_CONNECT_TO value that sends the built-in origins here.
  std::string ConnectTo() const;
  // Requests of the model catalog.
  int Requests() const { return requests_; }
  // Requests of the mirror's manifest on the Git host.
  int MirrorRequests() const { return mirror_requests_; }

 private:
  TempDir dir_;
  TestCertificates certificates_;
  std::unique_ptr<HttpsServer> server_;
  std::atomic<int> requests_ = 0;
  std::atomic<int> mirror_requests_ = 0;
};

// The sandbox's Git host of the plugin mirror, and the raw-content host it
// hands files over to, on an in-process loopback HTTPS server that serves
// `manifest` as the mirror's manifest at every ref.
class MirrorServer {
 public:
  explicit MirrorServer(std::string manifest);
  const std::string& CAFile() const { return certificates_.CAFile; }
  // The VORLAN_TEST_CONNECT_TO value that sends both hosts here.
  std::string ConnectTo() const;
  int Requests() const { return requests_; }

 private:
  TempDir dir_;
  TestCertificates certificates_;
  std::unique_ptr<HttpsServer> server_;
  std::atomic<int> requests_ = 0;
};

// How this machine reaches package registries (its extra trust anchors and
// proxies), for a child that must: "NAME=value" for each variable set.
std::vector<std::string> MachineNetworkEnv();

// A VORLAN_TEST_CONNECT_TO value that sends the built-in origins to a
// loopback port nobody listens on.
std::string UnreachableConnectTo();

class Sandbox {
 public:
  Sandbox();

  std::string Home() const { return root_.Join("home"); }
  std::string CodexHome() const { return root_.Join("home/.codex"); }
  std::string Profile() const { return root_.Join("home/.bashrc"); }
  std::string Config() const { return root_.Join("home/.codex/config.toml"); }
  // For fake tools; first on PATH.
  std::string FakeBinDir() const { return root_.Join("bin"); }
  std::string Join(const std::string& relative) const { return root_.Join(relative); }

  // PATH after the fake tools (default: Codex, node, /usr/bin, /bin).
  void SetToolPath(std::vector<std::string> dirs) { tool_path_ = std::move(dirs); }
  // Points the catalog at `server` (or anything given as CA and connect-to;
  // no connect-to where the built-in hosts resolve to the server).
  void UseCatalog(const CatalogServer& server);
  void UseCatalog(std::string ca_file, std::string connect_to);
  // Text that must never appear in anything vorlan prints.
  void AddSecret(std::string secret) { secrets_.push_back(std::move(secret)); }

  // The child's whole environment, with `extra` ("NAME=value") added or
  // replacing a variable of the same name.
  std::vector<std::string> Env(const std::vector<std::string>& extra = {}) const;

  // Runs vorlan with `args`, `stdin_text` as its input and `extra` in its
  // environment, in HOME.
  ProcessResult Run(const std::vector<std::string>& args, const std::string& stdin_text = "",
                    const std::vector<std::string>& extra = {},
                    std::chrono::seconds timeout = std::chrono::seconds(60)) const;
  // Runs any program in the same environment.
  ProcessResult RunTool(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& extra = {}) const;
  // vorlan on a pseudo-terminal, as a person at a keyboard runs it.
  std::unique_ptr<PtySession> Spawn(const std::vector<std::string>& args,
                                    const std::vector<std::string>& extra = {},
                                    const PtyOptions& options = {}) const;

  // Fails the test when `text` holds one of the secrets.
  void ExpectNoSecret(const std::string& text, const std::string& where) const;

 private:
  TempDir root_;
  std::vector<std::string> tool_path_;
  std::vector<std::string> catalog_env_;
  std::vector<std::string> secrets_;
};

// The managed profile a fresh HOME gets for `key` (written as typed inside
// single quotes).
std::string FreshProfile(const std::string& quoted_key);
// The config.toml a missing Codex configuration becomes for `model`.
std::string FreshConfig(const std::string& model);

}  // namespace vorlan::testing
