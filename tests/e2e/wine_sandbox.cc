/*
 * Starts Windows programs under wine with an environment, home and tools of the test's own. The
 * first call to World() in a process prepares the shared prefix and certificates under a file
 * lock; WineServices reaches it for the certificates and Env() for the prefix. A run goes from
 * wine-run to the launcher to the program. UseServices() has to come before Run() or Spawn() for
 * the proxy address to be in their environment, and the fake codex.cmd leaves a log that
 * CodexCalls() reads back.
 */
#include "tests/e2e/wine_sandbox.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <utility>

#include "tools/sandbox/catalog_service.h"
#include "tools/sandbox/git_service.h"
#include "tools/sandbox/proxy_state.h"
#include "tools/sandbox/release_service.h"
#include "tools/sandbox/sandbox_state.h"
#include "vorlan/build_settings.h"

namespace vorlan::test_support {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kWineTimeout{120};
// Making the prefix takes wine a while the first time.
constexpr std::chrono::seconds kPrefixTimeout{300};

std::string WineRun() { return std::string(VORLAN_SOURCE_DIR) + "/cmake/wine-run"; }
std::string Launcher() { return WindowsBuildDir() + "/vorlan-wine-launch.exe"; }
std::string TrustTool() { return WindowsBuildDir() + "/vorlan-wine-trust.exe"; }

// Looks in these fixed directories; the caller's PATH plays no part.
bool OnPath(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    if (::access((std::string(dir) + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The prefix and the CA that every test shares: one prefix, made once, and
// one CA trusted in it once, so that the prefix's Root store does not fill
// up with a CA per test. Test processes that start together take turns.
struct WineWorld {
  std::string prefix;
  TestCertificates certificates;
};

class SetupLock {
 public:
  // Close-on-exec matters because an flock belongs to the open file, not to the process: a wine
  // server started during setup that inherited the descriptor would hold the lock after this
  // object is gone.
  explicit SetupLock(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) ADD_FAILURE() << "cannot lock " << path;
  }
  // Closing drops the lock. The file itself stays: if it were removed, one process could lock the
  // deleted file while another locked a new one of the same name.
  ~SetupLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  SetupLock(const SetupLock&) = delete;
  SetupLock& operator=(const SetupLock&) = delete;

 private:
  int fd_;
};

std::vector<std::string> PrefixEnv(const std::string& prefix) {
  return {"PATH=/usr/bin:/bin", "WINEPREFIX=" + prefix, "LANG=C.UTF-8"};
}

// The certificates are good for a week: a day-old CA is made anew.
bool Fresh(const std::string& ca_file) {
  // With an error_code a missing file is no exception but simply not fresh, which is how the first
  // run comes to make the CA.
  std::error_code error;
  const auto made = fs::last_write_time(ca_file, error);
  return !error && fs::file_time_type::clock::now() - made < std::chrono::hours(24);
}

// Made in a directory of its own and renamed into place, so that a test
// that stopped half-way leaves no half a CA behind.
TestCertificates SharedCertificates(const std::string& dir) {
  const std::string ca_dir = dir + "/ca";
  if (!Fresh(ca_dir + "/ca.pem")) {
    const std::string fresh = dir + "/ca.new";
    // Clears what a run stopped before its rename may have left.
    fs::remove_all(fresh);
    fs::create_directories(fresh);
    Result<TestCertificates> made = MakeTestCertificates(fresh, sandbox::BuiltInHosts());
    if (!made) ADD_FAILURE() << made.error().Message();
    // A rename cannot replace a directory that has files in it, so the old one goes first. A stop
    // between the two steps leaves no ca.pem, and the next run makes a new CA.
    fs::remove_all(ca_dir);
    fs::rename(fresh, ca_dir);
  }
  // Built from the final directory, since nothing is left at ca.new after the rename.
  return {ca_dir + "/ca.pem", ca_dir + "/server.pem", ca_dir + "/server-key.pem"};
}

// Asked in every run, not remembered: trust added while the prefix's
// server is running reaches the disk only when that server ends, so a
// record of it kept outside the registry could outlive it.
void TrustInPrefix(const std::string& prefix, const TestCertificates& certificates) {
  const ProcessResult trusted = RunProcess(
      WineRun(),
      {.Args = {TrustTool(), WinePath(certificates.CAFile), WinePath(certificates.CertFile)},
       .Env = PrefixEnv(prefix),
       .WorkingDirectory = VORLAN_BINARY_DIR,
       .Timeout = kPrefixTimeout});
  // A failed ASSERT returns from this function only; World() still completes, with the failure
  // recorded against the running test.
  ASSERT_EQ(trusted.ExitStatus, 0) << trusted.Out << trusted.Err;
}

const WineWorld& World() {
  static WineWorld world;
  static std::once_flag once;
  // Later calls in the process skip all of this, even after a recorded failure. The directory must
  // exist before the lock file can be opened in it, and the lock is let go when the lambda ends,
  // so only the setup is serialized, not the tests.
  std::call_once(once, [] {
    const std::string dir = std::string(VORLAN_BINARY_DIR) + "/wine-e2e";
    fs::create_directories(dir);
    const SetupLock lock(dir + "/setup.lock");
    world.prefix = dir + "/prefix";
    world.certificates = SharedCertificates(dir);
    TrustInPrefix(world.prefix, world.certificates);
  });
  return world;
}

// Both the proxy's routes and ConnectTo() are made from this list, so a host added here is known
// to the two sides alike.
std::vector<sandbox::Endpoint> BuiltInEndpoints() {
  std::vector<sandbox::Endpoint> endpoints;
  for (const char* origin : {settings::kServiceAPIOrigin, settings::kReleaseOrigin}) {
    Result<sandbox::Endpoint> endpoint = sandbox::EndpointOf(origin);
    EXPECT_TRUE(endpoint.has_value()) << origin;
    if (endpoint) endpoints.push_back(*endpoint);
  }
  endpoints.push_back({settings::kGitHost, 443});
  endpoints.push_back({settings::kRawContentHost, 443});
  return endpoints;
}

}  // namespace

std::string WindowsBuildDir() { return VORLAN_WINDOWS_BUILD_DIR; }
std::string WindowsVorlan() { return WindowsBuildDir() + "/vorlan.exe"; }
std::string WindowsNextVorlan() { return WindowsBuildDir() + "/next/vorlan.exe"; }

std::string WineUnavailable() {
  if (!OnPath("wine")) return "wine is not installed";
  for (const std::string& program :
       {WindowsVorlan(), WindowsNextVorlan(), Launcher(), TrustTool()}) {
    if (!PathExists(program)) {
      return program + " is missing: build the windows-cross preset (scripts/build windows-cross)";
    }
  }
  return "";
}

// "/tmp/a/b" becomes "Z:\tmp\a\b". The path must be absolute: "a/b" would give "Z:a\b", which
// Windows resolves against the drive's current directory.
std::string WinePath(std::string_view linux_path) {
  std::string path = "Z:" + std::string(linux_path);
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

WineServices::WineServices(std::string key, std::vector<std::string> models,
                           std::string release_dir) {
  server_ = std::make_unique<HttpsServer>(World().certificates);
  sandbox::RegisterCatalogService(server_->Routes(), {{std::move(key)}, std::move(models)});
  sandbox::RegisterGitService(server_->Routes(), {sandbox::DefaultMirrorManifest()});
  if (!release_dir.empty()) {
    sandbox::RegisterReleaseService(server_->Routes(), {std::move(release_dir)});
  }
  if (Status started = server_->Start(); !started) ADD_FAILURE() << started.error().Message();
  // The routes carry the server's port, so the server is started before the proxy is built.
  proxy_ =
      std::make_unique<ConnectProxy>(sandbox::ProxyRoutes(BuiltInEndpoints(), server_->Port()));
  if (Status started = proxy_->Start(); !started) ADD_FAILURE() << started.error().Message();
}

std::string WineServices::ConnectTo() const {
  return sandbox::ProxyConnectTo(BuiltInEndpoints(), proxy_->Port());
}

// Nothing here needs wine, so a fixture can hold a sandbox as a member and still skip in SetUp().
WineSandbox::WineSandbox() {
  fs::create_directories(Home());
  fs::create_directories(FakeBinDir());
}

void WineSandbox::WriteTool(const std::string& name, const std::vector<std::string>& lines) const {
  std::string script;
  for (const std::string& line : lines) script += line + "\r\n";
  WriteFile(FakeBinDir() + "/" + name + ".cmd", script);
}

// In codex.cmd, %~dp0 is the script's own directory, so the log lands in FakeBinDir() whatever the
// working directory. No blank stands before "&", because echo would print it. "plugin list --json"
// is logged and answered with an empty list; a command with no answer of its own, such as "plugin
// add", is logged and succeeds silently.
void WineSandbox::WriteFakeTools(const std::vector<std::string>& codex_prologue) const {
  WriteTool("node", {"@echo v22.12.0"});
  WriteTool("npm", {"@echo 10.9.0"});
  std::vector<std::string> codex = {"@echo off"};
  // After "@echo off", so the prologue's commands are not printed, and before the logging line, so
  // a variable it sets is in place when %* is written.
  codex.insert(codex.end(), codex_prologue.begin(), codex_prologue.end());
  // Every argument reaches a batch file in double quotes; %~N drops them.
  // (Wine's cmd.exe prints the "(" of "echo(", so plain echo it is.)
  codex.insert(codex.end(), {
                                ">>\"%~dp0codex-calls.txt\" echo %*",
                                "if \"%~1\"==\"--version\" (echo codex-cli 0.0.1& exit /b 0)",
                                "if \"%~1 %~2\"==\"plugin --help\" "
                                "(echo Commands: add list marketplace remove& exit /b 0)",
                                "if \"%~1 %~2 %~3\"==\"plugin list --json\" "
                                "(echo {\"installed\": []}& exit /b 0)",
                                "exit /b 0",
                            });
  WriteTool("codex", codex);
}

// The log grows over all runs in one sandbox, so a test after several runs looks at its end. Its
// lines end in "\r\n".
std::string WineSandbox::CodexCalls() const {
  const std::string path = FakeBinDir() + "/codex-calls.txt";
  return PathExists(path) ? ReadFile(path) : "";
}

// Keeps only the address, replacing an earlier one; the caller must keep `services` alive while
// programs use it.
void WineSandbox::UseServices(const WineServices& services) {
  services_env_ = {"VORLAN_TEST_CONNECT_TO=" + services.ConnectTo()};
}

std::vector<std::string> WineSandbox::Env(const std::vector<std::string>& extra) const {
  std::vector<std::string> env = PrefixEnv(World().prefix);
  env.push_back("VORLAN_WINE_SET_USERPROFILE=" + WinHome());
  env.push_back("VORLAN_WINE_SET_HOME=" + WinHome());
  // The system's directories stay for cmd.exe, which runs the .cmd files.
  env.push_back("VORLAN_WINE_SET_PATH=" + WinePath(FakeBinDir()) +
                ";C:\\windows\\system32;C:\\windows");
  // These go without the prefix, so the launcher leaves them under their own names.
  env.insert(env.end(), services_env_.begin(), services_env_.end());
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The launcher passes the rest of its command line on as written, so the program needs its Windows
// name here, and a caller has to convert any path in `args` with WinePath() itself.
std::vector<std::string> WineSandbox::WineCommand(const std::string& program,
                                                  const std::vector<std::string>& args) const {
  std::vector<std::string> command = {Launcher(), WinePath(program)};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

ProcessResult WineSandbox::RunProgram(const std::string& program,
                                      const std::vector<std::string>& args,
                                      const std::string& stdin_text,
                                      const std::vector<std::string>& extra) const {
  ProcessResult result = RunProcess(WineRun(), {.Args = WineCommand(program, args),
                                                .Env = Env(extra),
                                                .StdinText = stdin_text,
                                                .WorkingDirectory = Home(),
                                                .Timeout = kWineTimeout});
  // Checked on every run, so a secret has to be added before the run that might print it. Spawn()
  // has no such check; its caller passes the transcript to ExpectNoSecret().
  ExpectNoSecret(result.Out, "standard output");
  ExpectNoSecret(result.Err, "standard error");
  return result;
}

ProcessResult WineSandbox::Run(const std::vector<std::string>& args, const std::string& stdin_text,
                               const std::vector<std::string>& extra) const {
  return RunProgram(WindowsVorlan(), args, stdin_text, extra);
}

std::unique_ptr<PtySession> WineSandbox::Spawn(const std::string& program,
                                               const std::vector<std::string>& args,
                                               const std::vector<std::string>& extra) const {
  // The launcher opens this file only if it exists and reads from its start, so it is made, empty,
  // before the program runs.
  WriteFile(KeysFile(), "");
  // env(1) gives wine exactly this environment; the harness keeps ours.
  std::vector<std::string> argv = {"/usr/bin/env", "-i", "-C", Home(),
                                   "VORLAN_WINE_KEYS=" + WinePath(KeysFile())};
  // env(1) takes NAME=value words up to the first word without "=", so every variable comes before
  // the command.
  for (const std::string& entry : Env(extra)) argv.push_back(entry);
  argv.push_back(WineRun());
  for (const std::string& word : WineCommand(program, args)) argv.push_back(word);
  // Wide enough that no path the program prints is wrapped.
  return PtySession::Spawn(argv, {.Rows = 40, .Columns = 300});
}

void WineSandbox::TypeOnConsole(std::string_view keys) const {
  // The stream is closed at the end of the statement, which flushes the keys for the launcher's
  // next poll, about 20 ms apart. Appending keeps its read position valid. Nothing waits for the
  // keys to arrive; a test waits for their effect on the screen.
  std::ofstream(KeysFile(), std::ios::app | std::ios::binary) << keys;
}

void WineSandbox::ExpectNoSecret(const std::string& text, const std::string& where) const {
  for (const std::string& secret : secrets_) {
    // Comparing positions keeps the secret out of the failure message. An empty secret would be
    // found in any text and fail it.
    EXPECT_EQ(text.find(secret), std::string::npos) << "the secret was printed on " << where;
  }
}

// `quoted_key` brings its own quotes: "'sk-a'" gives the line "$env:MIRAP_API_KEY = 'sk-a'". Tests
// compare the whole file with this, including the blank first line and the bare "\n" line ends.
std::string FreshPowerShellProfile(const std::string& quoted_key) {
  return "\n# >>> Mirap managed AI CLI config >>>\n"
         "# Generated by " +
         std::string(settings::kReleaseOrigin) +
         "/; API keys stay in this local profile.\n"
         "$env:MIRAP_API_KEY = " +
         quoted_key + "\n# <<< Mirap managed AI CLI config <<<\n";
}

}  // namespace vorlan::test_support
