/*
 * Gives end-to-end tests a closed setting for the real vorlan binary: local HTTPS servers for the
 * built-in hosts, and a temporary home with an environment of its own. A server makes its
 * certificates, registers its routes and starts; its CA file and connect-to text then go through
 * UseCatalog into two environment variables. Env merges these with the basic entries and the
 * caller's extras, and Run, RunTool and Spawn start their child with the result. Call UseCatalog
 * and AddSecret before the run they are meant for, and keep the server alive until that run ends.
 */
#include "tests/e2e/e2e_sandbox.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "tests/support/codex_environment.h"
#include "tools/sandbox/catalog_service.h"
#include "tools/sandbox/git_service.h"
#include "tools/sandbox/sandbox_state.h"
#include "vorlan/build_settings.h"

namespace vorlan::test_support {
namespace {

// The Mirap API and the Git hosting service of the plugin mirror, with the
// host it hands raw files to.
std::string ServiceConnectTo(int port) {
  // The API origin is a URL and has to be split into host and port, while the two Git hosts are
  // given with 443 directly. All three lead to the same local port.
  Result<sandbox::Endpoint> endpoint = sandbox::EndpointOf(settings::kServiceAPIOrigin);
  EXPECT_TRUE(endpoint.has_value());
  if (!endpoint) return "";
  return sandbox::ConnectTo(
      {*endpoint, {settings::kGitHost, 443}, {settings::kRawContentHost, 443}}, port);
}

// Searches PATH from left to right, as a shell does: for "/a:/b" it tries /a/name and then
// /b/name. A name that is not found fails the test and gives an empty string.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    // In the last directory colon is npos, and substr then takes all that is left.
    const std::string candidate = paths::Join(dirs.substr(0, colon), name);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  ADD_FAILURE() << name << " is not on PATH";
  return "";
}

}  // namespace

std::string CodexBinDir() { return std::string(VORLAN_SOURCE_DIR) + "/.cache/codex/bin"; }

// The machine's own Node. MachineNetworkEnv expects npm in the same directory.
std::string NodeBinDir() { return paths::Dir(FindOnPath("node")); }

// For tests that do not care about the mirror's content.
CatalogServer::CatalogServer(std::string key, std::vector<std::string> models)
    : CatalogServer(std::move(key), std::move(models), sandbox::DefaultMirrorManifest()) {}

CatalogServer::CatalogServer(std::string key, std::vector<std::string> models,
                             std::string mirror_manifest) {
  // The client still checks the host name although it is led to a local port, so the certificate
  // has to cover the built-in names.
  Result<TestCertificates> certificates =
      MakeTestCertificates(dir_.path(), sandbox::BuiltInHosts());
  if (!certificates) {
    ADD_FAILURE() << certificates.error().Message();
    return;
  }
  certificates_ = *certificates;
  server_ = std::make_unique<HttpsServer>(certificates_);
  // Routes and the counting handler are put in place before Start, so that no request can arrive
  // ahead of them.
  sandbox::RegisterCatalogService(server_->Routes(), {{std::move(key)}, std::move(models)});
  sandbox::RegisterGitService(server_->Routes(), {std::move(mirror_manifest)});
  // Counted before the answer goes out, so that a client that has its answer
  // is always counted.
  server_->Routes().set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response&) {
        // The mirror is told by its Host header and the catalog by its path. A request for a raw
        // file from the other host adds to neither count.
        if (request.get_header_value("Host") == settings::kGitHost) ++mirror_requests_;
        if (request.path.starts_with("/v1/")) ++requests_;
        // Unhandled passes the request on to the registered routes; Handled would end it here.
        return httplib::Server::HandlerResponse::Unhandled;
      });
  if (Status started = server_->Start(); !started) ADD_FAILURE() << started.error().Message();
}

std::string CatalogServer::ConnectTo() const { return ServiceConnectTo(server_->Port()); }

// Serves the two Git hosts alone: its certificate does not cover the API host, and every request
// counts, whatever its path.
MirrorServer::MirrorServer(std::string manifest) {
  Result<TestCertificates> certificates =
      MakeTestCertificates(dir_.path(), {settings::kGitHost, settings::kRawContentHost});
  if (!certificates) {
    ADD_FAILURE() << certificates.error().Message();
    return;
  }
  certificates_ = *certificates;
  server_ = std::make_unique<HttpsServer>(certificates_);
  sandbox::RegisterGitService(server_->Routes(), {std::move(manifest), sandbox::GitFailure::kNone});
  server_->Routes().set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
    ++requests_;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  if (Status started = server_->Start(); !started) ADD_FAILURE() << started.error().Message();
}

// The API host is left out, so this text does not redirect requests for the model catalog.
std::string MirrorServer::ConnectTo() const {
  return sandbox::ConnectTo({{settings::kGitHost, 443}, {settings::kRawContentHost, 443}},
                            server_->Port());
}

// Collects what a child needs to reach the real network from this machine: first the variables
// that are set here, then npm's settings turned into variables.
std::vector<std::string> MachineNetworkEnv() {
  std::vector<std::string> env;
  for (const char* name : {"NODE_EXTRA_CA_CERTS", "SSL_CERT_FILE", "SSL_CERT_DIR", "HTTPS_PROXY",
                           "HTTP_PROXY", "NO_PROXY", "https_proxy", "http_proxy", "no_proxy"}) {
    if (const char* value = std::getenv(name); value != nullptr) {
      env.push_back(std::string(name) + "=" + value);
    }
  }
  // npm's own TLS and proxy settings, which a sandbox HOME and npm prefix
  // would otherwise hide; npm reads them, the test only passes them on.
  const ProcessResult npm =
      RunProcess(paths::Join(NodeBinDir(), "npm"),
                 {.Args = {"config", "get", "cafile", "proxy", "https-proxy", "strict-ssl"},
                  .Env = EnvironmentWith({}),
                  .WorkingDirectory = VORLAN_BINARY_DIR});
  // If npm failed, the loop does not run and the variables found so far are the result. A last
  // line without a line break ends at the size of the text, and the step past it ends the loop.
  for (std::size_t at = 0; npm.ExitStatus == 0 && at < npm.Out.size();) {
    const std::size_t end = std::min(npm.Out.find('\n', at), npm.Out.size());
    const std::string line = npm.Out.substr(at, end - at);
    at = end + 1;
    // Splitting at the first equals sign keeps any further ones inside the value.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string value = line.substr(equals + 1);
    // This is how npm prints a setting that has no value. Passed on, "null" would be taken for a
    // real path or proxy.
    if (value.empty() || value == "null" || value == "undefined") continue;
    std::string name = "NPM_CONFIG_" + line.substr(0, equals);
    // npm's names have dashes, which shells do not allow in variable names: https-proxy becomes
    // NPM_CONFIG_HTTPS_PROXY.
    for (char& c : name) c = c == '-' ? '_' : static_cast<char>(std::toupper(c));
    env.push_back(name + "=" + value);
  }
  return env;
}

std::string UnreachableConnectTo() {
  // A port that was free a moment ago: bound, read and closed again.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0 from the initialisation, which asks the system to choose a free one;
  // getsockname then tells which it was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  // The port is in network byte order and has to be converted before it is written as text.
  return ServiceConnectTo(ntohs(address.sin_port));
}

// CODEX_HOME is not created, so a test can see whether vorlan makes it, and one that needs it
// beforehand creates it. The fake directory is absent from tool_path_ because Env puts it in
// front.
Sandbox::Sandbox() : tool_path_{CodexBinDir(), NodeBinDir(), "/usr/bin", "/bin"} {
  std::filesystem::create_directories(Home());
  std::filesystem::create_directories(FakeBinDir());
}

void Sandbox::UseCatalog(const CatalogServer& server) {
  UseCatalog(server.CAFile(), server.ConnectTo());
}

// Replaces the settings of an earlier call. With an empty connect_to the variable is left out,
// which suits a private network whose host names already lead to loopback.
void Sandbox::UseCatalog(std::string ca_file, std::string connect_to) {
  catalog_env_ = {"VORLAN_TEST_CA_FILE=" + ca_file};
  if (!connect_to.empty()) catalog_env_.push_back("VORLAN_TEST_CONNECT_TO=" + connect_to);
}

// Builds the list anew on each call, so a fake tool or tool path set between two runs takes effect
// in the second.
std::vector<std::string> Sandbox::Env(const std::vector<std::string>& extra) const {
  // First on PATH, so a fake tool hides the real one of the same name.
  std::string path = FakeBinDir();
  for (const std::string& dir : tool_path_) path += ":" + dir;
  std::vector<std::string> env = {"HOME=" + Home(),  "CODEX_HOME=" + CodexHome(),
                                  "SHELL=/bin/bash", "PATH=" + path,
                                  "LANG=C.UTF-8",    "TMPDIR=" + CodexTempDir(root_.path())};
  // A child reads the first of two entries with one name, so a later one
  // replaces the earlier.
  for (const std::vector<std::string>* entries : {&catalog_env_, &extra}) {
    for (const std::string& entry : *entries) {
      // Entries must have the form NAME=value. The equals sign stays in the compared name, so that
      // "PATH=" does not match a longer name beginning with PATH.
      const std::string name = entry.substr(0, entry.find('=') + 1);
      auto same = std::find_if(env.begin(), env.end(),
                               [&name](const std::string& e) { return e.starts_with(name); });
      // The caller's extras come after the catalog's entries and so win over both these and the
      // basic ones.
      if (same != env.end()) {
        *same = entry;
      } else {
        env.push_back(entry);
      }
    }
  }
  return env;
}

ProcessResult Sandbox::Run(const std::vector<std::string>& args, const std::string& stdin_text,
                           const std::vector<std::string>& extra,
                           std::chrono::seconds timeout) const {
  ProcessResult result = RunProcess(VORLAN_EXECUTABLE, {.Args = args,
                                                        .Env = Env(extra),
                                                        .StdinText = stdin_text,
                                                        .WorkingDirectory = Home(),
                                                        .Timeout = timeout});
  // Both streams of each run are searched for the secrets. A hit fails the test but does not stop
  // it, and the result is returned all the same.
  ExpectNoSecret(result.Out, "standard output");
  ExpectNoSecret(result.Err, "standard error");
  return result;
}

// Unlike Run, this does not search the output for secrets; a caller that needs it does so itself.
ProcessResult Sandbox::RunTool(const std::string& program, const std::vector<std::string>& args,
                               const std::vector<std::string>& extra) const {
  return RunProcess(program, {.Args = args, .Env = Env(extra), .WorkingDirectory = Home()});
}

std::unique_ptr<PtySession> Sandbox::Spawn(const std::vector<std::string>& args,
                                           const std::vector<std::string>& extra,
                                           const PtyOptions& options) const {
  // env(1) gives the child exactly this environment; the harness keeps ours.
  std::vector<std::string> argv = {"/usr/bin/env", "-i", "-C", Home()};
  // env takes operands with an equals sign as variables up to the first one without, which it
  // runs. The binary must therefore follow all entries, and its arguments come last.
  for (const std::string& entry : Env(extra)) argv.push_back(entry);
  argv.emplace_back(VORLAN_EXECUTABLE);
  argv.insert(argv.end(), args.begin(), args.end());
  // The output is read later through the session, so the caller has to pass the transcript to
  // ExpectNoSecret.
  return PtySession::Spawn(argv, options);
}

void Sandbox::ExpectNoSecret(const std::string& text, const std::string& where) const {
  // The message names the place and not the secret, which keeps it out of the test log. A secret
  // must not be empty, since an empty string is found in every text.
  for (const std::string& secret : secrets_) {
    EXPECT_EQ(text.find(secret), std::string::npos) << "the secret was printed on " << where;
  }
}

// The block expected in a profile that had no content. The key goes in as it is, so the caller
// supplies it already quoted for the shell.
std::string FreshProfile(const std::string& quoted_key) {
  return "\n# >>> Mirap managed AI CLI config >>>\n"
         "# Generated by https://mirap.example/; API keys stay in this local profile.\n"
         "export MIRAP_API_KEY=" +
         quoted_key +
         "\n"
         "# <<< Mirap managed AI CLI config <<<\n";
}

// Compared byte for byte with the file that vorlan writes, so the blank lines between the sections
// count too. The model appears twice, as model and as review_model.
std::string FreshConfig(const std::string& model) {
  return "# >>> Mirap managed Codex config >>>\n"
         "# Generated by https://mirap.example/.\n"
         "model_provider = \"OpenAI\"\n"
         "model = \"" +
         model +
         "\"\n"
         "review_model = \"" +
         model +
         "\"\n"
         "# <<< Mirap managed Codex config <<<\n"
         "\n\n"
         "[model_providers.OpenAI]\n"
         "name = \"OpenAI\"\n"
         "base_url = \"https://api.mirap.example/v1\"\n"
         "model_catalog_url = \"https://api.mirap.example/v1/models\"\n"
         "wire_api = \"responses\"\n"
         "env_key = \"MIRAP_API_KEY\"\n"
         "requires_openai_auth = false\n"
         "supports_websockets = false\n"
         "\n\n"
         "[features]\n"
         "api_key_model_discovery = true\n"
         "goals = true\n";
}

}  // namespace vorlan::test_support
