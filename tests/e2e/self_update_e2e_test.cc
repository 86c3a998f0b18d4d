// The self-update of the real binary: a copy of vorlan in a directory of
// its own updates itself from a loopback release server to the same
// program built as v0.3.0, through the helper it starts and the report of
// the next start; every refusal leaves the old executable and nothing else.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crypto/ed25519_signing.h"
#include "crypto/hex.h"
#include "selfupdate/release/manifest.h"
#include "tests/e2e/e2e_sandbox.h"
#include "tests/support/codex_environment.h"
#include "tests/support/fake_tool.h"
#include "tests/support/https_server.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"
#include "tools/sandbox/release_service.h"
#include "tools/sandbox/sandbox_state.h"
#include "vorlan/build_settings.h"

namespace vorlan::test_support {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

// The one platform whose artifact is a program that these tests really run.
constexpr std::string_view kPlatform = "linux-amd64";

// The file name that the updater's own table gives for kPlatform, or an empty string if the table
// has no such entry.
std::string ArtifactName() {
  for (const selfupdate::ExpectedArtifact& expected : selfupdate::expectedArtifacts) {
    if (expected.Platform == kPlatform) return std::string(expected.File);
  }
  return "";
}

// Makes the parent directory, replaces a file already there and sets the mode outright, so the
// copy can be run whatever the mode of its source.
void CopyExecutable(const std::string& from, const std::string& to) {
  std::filesystem::create_directories(std::filesystem::path(to).parent_path());
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  ::chmod(to.c_str(), 0755);
}

// A release made by vorlan-release and served on loopback HTTPS under the
// release origin's name.
class ReleaseServer {
 public:
  // Makes the certificates and the signing key but serves nothing yet. The order of use is
  // Publish, then any change to the published files, then Start, then Env. Problems are reported
  // with ADD_FAILURE and a plain return, because the ASSERT macros cannot be used in a
  // constructor.
  explicit ReleaseServer(sandbox::ReleaseFailure failure = sandbox::ReleaseFailure::kNone)
      : failure_(failure) {
    // The certificate names the built-in hosts, so a client that asks for the release origin
    // accepts it although the server listens on loopback.
    Result<TestCertificates> certificates =
        MakeTestCertificates(dir_.path(), sandbox::BuiltInHosts());
    if (!certificates) {
      ADD_FAILURE() << certificates.error().Message();
      return;
    }
    certificates_ = *certificates;
    Result<std::string> key = crypto::GenerateEd25519PrivateKey();
    // A failed key generation is carried over into public_key, so the one check below covers both
    // steps and *key can be read after it.
    Result<std::string> public_key = key ? crypto::Ed25519PublicKey(*key) : key;
    if (!public_key) {
      ADD_FAILURE() << public_key.error().Message();
      return;
    }
    // vorlan-release reads the private key from this file; the object itself keeps only the public
    // half, as hex for Env.
    WriteFile(KeyFile(), *key, 0600);
    public_key_hex_ = crypto::EncodeHex(*public_key);
  }

  std::string ReleaseDir() const { return dir_.Join("release"); }
  std::string KeyFile() const { return dir_.Join("release.pem"); }

  // Signs a release of `version` whose artifact for this platform is
  // `executable`; the other platforms get stand-ins.
  void Publish(const std::string& version, const std::string& executable) {
    for (const selfupdate::ExpectedArtifact& expected : selfupdate::expectedArtifacts) {
      const std::string path = ReleaseDir() + "/" + std::string(expected.File);
      if (expected.Platform == kPlatform) {
        CopyExecutable(executable, path);
      } else {
        WriteFile(path, "the " + std::string(expected.Platform) + " build\n");
      }
    }
    const ProcessResult made = RunProcess(
        VORLAN_RELEASE_EXECUTABLE,
        {.Args = {"--version=" + version, "--commit=0123456789abcdef", "--key=" + KeyFile(),
                  "--artifacts=" + ReleaseDir(), "--out=" + ReleaseDir()}});
    ASSERT_EQ(made.ExitStatus, 0) << made.Err;
  }

  // Starts serving what was published.
  void Start() {
    server_ = std::make_unique<HttpsServer>(certificates_);
    // The failure mode belongs to the service and not to the files: the release on disk stays
    // correct, and only the answers sent for it go wrong.
    sandbox::RegisterReleaseService(server_->Routes(), {ReleaseDir(), failure_});
    if (Status started = server_->Start(); !started) ADD_FAILURE() << started.error().Message();
  }

  // What the updating vorlan needs to reach this server and trust it.
  std::vector<std::string> Env(const std::string& public_key_hex = "") const {
    Result<sandbox::Endpoint> origin = sandbox::EndpointOf(settings::kReleaseOrigin);
    EXPECT_TRUE(origin.has_value());
    return {"VORLAN_TEST_CA_FILE=" + certificates_.CAFile,
            "VORLAN_TEST_CONNECT_TO=" + sandbox::ConnectTo({*origin}, server_->Port()),
            "VORLAN_TEST_RELEASE_PUBLIC_KEY=" +
                (public_key_hex.empty() ? public_key_hex_ : public_key_hex)};
  }

 private:
  TempDir dir_;
  sandbox::ReleaseFailure failure_;
  TestCertificates certificates_;
  std::string public_key_hex_;
  std::unique_ptr<HttpsServer> server_;
};

// A copy of vorlan v0.2.0 in a directory of its own, with a HOME beside it.
class InstalledCopy {
 public:
  // HOME has to exist before the first run, because RunProgram uses it as the working directory
  // too.
  InstalledCopy() {
    std::filesystem::create_directories(Home());
    CopyExecutable(VORLAN_EXECUTABLE, Executable());
  }
  std::string Dir() const { return root_.Join("bin"); }
  std::string Executable() const { return root_.Join("bin/vorlan"); }
  std::string Home() const { return root_.Join("home"); }
  std::string Join(const std::string& relative) const { return root_.Join(relative); }

  ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> env = {"HOME=" + Home(), "TMPDIR=" + CodexTempDir(root_.path())};
    env.insert(env.end(), extra.begin(), extra.end());
    if (std::none_of(env.begin(), env.end(),
                     [](const std::string& entry) { return entry.starts_with("PATH="); })) {
      env.push_back("PATH=/usr/bin:/bin");
    }
    return RunProcess(program, {.Args = args,
                                .Env = env,
                                .WorkingDirectory = Home(),
                                .Timeout = std::chrono::seconds(60)});
  }
  ProcessResult Run(const std::vector<std::string>& args,
                    const std::vector<std::string>& extra = {}) const {
    return RunProgram(Executable(), args, extra);
  }

  // Waits until the helper has finished: its file is gone and no backup or
  // staged download is left.
  bool WaitForHelper(std::chrono::seconds limit = std::chrono::seconds(40)) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      bool busy = false;
      // Any one of the three prefixes keeps the wait going: the helper's own file, the backup of
      // the old executable or the staged download. They are looked for again every 50 ms.
      for (const std::string& name : ListDir(Dir())) {
        busy = busy || name.starts_with(".vorlan-self-replace-") ||
               name.starts_with(".vorlan-self-backup-") || name.starts_with(".vorlan-update-");
      }
      if (!busy) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  TempDir root_;
};

// Updates `copy` to a release whose executable for this platform is
// `executable`, and waits for the helper to finish.
void UpdateTo(const InstalledCopy& copy, const std::string& executable) {
  ReleaseServer release;
  release.Publish("v0.3.0", executable);
  release.Start();
  const ProcessResult update = copy.Run({"update", "--self"}, release.Env());
  ASSERT_EQ(update.ExitStatus, 0) << update.Err;
  ASSERT_TRUE(copy.WaitForHelper());
}

TEST(SelfUpdateTest, UpdatesItselfAndReportsItOnceAtTheNextStart) {
  ReleaseServer release;
  release.Publish("v0.3.0", VORLAN_NEXT_EXECUTABLE);
  release.Start();
  InstalledCopy copy;

  const ProcessResult update = copy.Run({"update", "--self"}, release.Env());
  ASSERT_EQ(update.ExitStatus, 0) << update.Out << update.Err;
  EXPECT_THAT(update.Out, MatchesRegex("vorlan update scheduled: v0\\.3\\.0 \\(staged at " +
                                       copy.Dir() + "/\\.vorlan-update-[A-Za-z0-9]+\\)\n"));
  EXPECT_EQ(update.Err, "");

  ASSERT_TRUE(copy.WaitForHelper());
  const ProcessResult first = copy.Run({"version"});
  EXPECT_EQ(first.Out, "vorlan self-update completed\nvorlan v0.3.0\n");
  EXPECT_EQ(copy.Run({"version"}).Out, "vorlan v0.3.0\n");
  EXPECT_THAT(ListDir(copy.Dir()), UnorderedElementsAre("vorlan"));
}

TEST(SelfUpdateTest, ThroughALinkTheFileItLeadsToIsReplaced) {
  ReleaseServer release;
  release.Publish("v0.3.0", VORLAN_NEXT_EXECUTABLE);
  release.Start();
  InstalledCopy copy;
  const std::string link = copy.Join("links/vorlan");
  std::filesystem::create_directories(copy.Join("links"));
  std::filesystem::create_symlink(copy.Executable(), link);

  const ProcessResult update = copy.RunProgram(link, {"update", "--self"}, release.Env());
  ASSERT_EQ(update.ExitStatus, 0) << update.Err;
  EXPECT_THAT(update.Out, HasSubstr("(staged at " + copy.Dir() + "/.vorlan-update-"));
  ASSERT_TRUE(copy.WaitForHelper());
  EXPECT_EQ(copy.RunProgram(link, {"version"}).Out,
            "vorlan self-update completed\nvorlan v0.3.0\n");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_THAT(ListDir(copy.Join("links")), UnorderedElementsAre("vorlan"));
  EXPECT_THAT(ListDir(copy.Dir()), UnorderedElementsAre("vorlan"));
}

// Each refusal happens before anything is staged: the old executable runs
// on and no file of the update is left beside it.
TEST(SelfUpdateTest, RefusalsLeaveTheOldExecutableAndNothingStaged) {
  struct Case {
    std::string Name;
    sandbox::ReleaseFailure Failure = sandbox::ReleaseFailure::kNone;
    std::string Version = "v0.3.0";
    std::function<void(ReleaseServer&)> Spoil = nullptr;
    bool OtherKey = false;
    std::string ErrorMessage;  // the one line vorlan prints
  };
  const std::string artifact = ArtifactName();
  const std::vector<Case> cases = {
      {.Name = "another key", .OtherKey = true, .ErrorMessage = "invalid manifest signature"},
      {.Name = "a flipped byte in the manifest",
       .Spoil =
           [](ReleaseServer& release) {
             const std::string path = release.ReleaseDir() + "/latest.json";
             std::string manifest = ReadFile(path);
             manifest[manifest.find("v0.3.0") + 5] = '1';
             WriteFile(path, manifest);
           },
       .ErrorMessage = "invalid manifest signature"},
      {.Name = "a wrong digest",
       .Spoil =
           [artifact](ReleaseServer& release) {
             // Same size, other bytes.
             const std::string path = release.ReleaseDir() + "/" + artifact;
             std::string body = ReadFile(path);
             body[body.size() / 2] = static_cast<char>(body[body.size() / 2] ^ 0x20);
             WriteFile(path, body);
           },
       .ErrorMessage = "download sha256 mismatch: got "},
      {.Name = "a body a byte short",
       .Failure = sandbox::ReleaseFailure::kShort,
       .ErrorMessage = "download size mismatch: got "},
      {.Name = "a body a byte long",
       .Failure = sandbox::ReleaseFailure::kLong,
       .ErrorMessage = "download size exceeds declared size "},
      {.Name = "a redirect",
       .Failure = sandbox::ReleaseFailure::kRedirect,
       // The refused hop is the one named.
       .ErrorMessage = "fetch release manifest: Get \"" + std::string(settings::kReleaseOrigin) +
                       "/moved/releases/latest.json\": redirect is not allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ReleaseServer release(c.Failure);
    release.Publish(c.Version, VORLAN_NEXT_EXECUTABLE);
    if (c.Spoil) c.Spoil(release);
    release.Start();
    InstalledCopy copy;
    const std::string other_key =
        c.OtherKey
            ? crypto::EncodeHex(crypto::Ed25519PublicKey(*crypto::GenerateEd25519PrivateKey())
                                    .value_or(std::string(32, '\0')))
            : "";

    const ProcessResult update = copy.Run({"update", "--self"}, release.Env(other_key));
    EXPECT_EQ(update.ExitStatus, 1);
    EXPECT_EQ(update.Out, "");
    EXPECT_THAT(update.Err, StartsWith(c.ErrorMessage)) << update.Err;
    EXPECT_EQ(std::count(update.Err.begin(), update.Err.end(), '\n'), 1) << update.Err;
    EXPECT_THAT(ListDir(copy.Dir()), UnorderedElementsAre("vorlan"));
    EXPECT_EQ(copy.Run({"version"}).Out, "vorlan v0.2.0\n");
  }
}

TEST(SelfUpdateTest, AnOlderOrEqualReleaseIsNoUpdate) {
  for (const std::string version : {"v0.2.0", "v0.1.9"}) {
    SCOPED_TRACE(version);
    ReleaseServer release;
    release.Publish(version, VORLAN_NEXT_EXECUTABLE);
    release.Start();
    InstalledCopy copy;
    const ProcessResult update = copy.Run({"update", "--self"}, release.Env());
    EXPECT_EQ(update.ExitStatus, 0) << update.Err;
    EXPECT_EQ(update.Out, "vorlan is up to date: v0.2.0\n");
    EXPECT_THAT(ListDir(copy.Dir()), UnorderedElementsAre("vorlan"));
  }
}

// A release whose executable does not answer "version" is taken back out;
// the next start says why, once.
TEST(SelfUpdateTest, ANewExecutableThatFailsItsCheckIsTakenBackOut) {
  struct Case {
    std::string name;
    std::string script;
    std::string report;
  };
  const std::vector<Case> cases = {
      {"exits 1", "exit 1\n", "vorlan self-update failed: verify replacement: exit status 1\n"},
      {"hangs", "exec sleep 60\n",
       "vorlan self-update failed: verify replacement: context deadline exceeded\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstalledCopy copy;
    UpdateTo(copy, WriteFakeTool(copy.Join("broken"), "vorlan", c.script));
    if (HasFatalFailure()) return;
    EXPECT_EQ(copy.Run({"version"}).Out, c.report + "vorlan v0.2.0\n");
    EXPECT_EQ(copy.Run({"version"}).Out, "vorlan v0.2.0\n");
    EXPECT_THAT(ListDir(copy.Dir()), UnorderedElementsAre("vorlan"));
  }
}

// A new executable whose check leaves a process holding its output passes
// on its exit status: the check does not wait out what it left running.
TEST(SelfUpdateTest, TheCheckOfTheNewExecutableEndsWithItsExit) {
  InstalledCopy copy;
  const std::string left = copy.Join("left-running");
  // Only the check's run leaves one, longer than the check's limit.
  const std::string wrapper =
      WriteFakeTool(copy.Join("next"), "vorlan",
                    "if [ ! -e '" + left + "' ]; then sleep 60 & echo $! > '" + left +
                        "'; fi\nexec '" + std::string(VORLAN_NEXT_EXECUTABLE) + "' \"$@\"\n");
  UpdateTo(copy, wrapper);
  if (PathExists(left)) ::kill(std::stoi(ReadFile(left)), SIGKILL);
  if (HasFatalFailure()) return;
  // The wrapper's vorlan reports beside itself, so the result is read here.
  const std::vector<std::string> names = ListDir(copy.Dir());
  ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
  const std::string result = names[0] == "vorlan" ? names[1] : names[0];
  ASSERT_THAT(result, MatchesRegex("\\.vorlan-self-result-[0-9a-f]{32}\\.json"));
  EXPECT_EQ(ReadFile(copy.Dir() + "/" + result),
            "{\"status\":\"success\",\"operation_token\":\"" + result.substr(20, 32) + "\"}\n");
  EXPECT_TRUE(ReadFile(copy.Executable()) == ReadFile(wrapper)) << "the new executable is not in";
}

// Another update that finishes while this one checks its new executable
// is reported at the user's next start, not swallowed by the check.
TEST(SelfUpdateTest, TheCheckLeavesTheOutcomesOfOtherUpdatesToTheNextStart) {
  InstalledCopy copy;
  // The new vorlan, beside the target so that it reports what lies there.
  const std::string real = copy.Join("bin/vorlan-real");
  CopyExecutable(VORLAN_NEXT_EXECUTABLE, real);
  const std::string other = copy.Join("bin/.vorlan-self-result-" + std::string(32, 'f') + ".json");
  const std::string marker = copy.Join("checked");
  // Only the check's run finds the other outcome come in.
  const std::string wrapper = WriteFakeTool(
      copy.Join("next"), "vorlan",
      "if [ ! -e '" + marker + "' ]; then : > '" + marker +
          "'; printf '%s\\n' "
          "'{\"status\":\"failed\",\"error\":\"the other one\",\"operation_token\":\"f\"}' > '" +
          other + "'; fi\nexec '" + real + "' \"$@\"\n");
  UpdateTo(copy, wrapper);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(PathExists(marker));
  const std::string first = copy.Run({"version"}).Out;
  EXPECT_THAT(first, HasSubstr("vorlan self-update failed: the other one\n"));
  EXPECT_THAT(first, HasSubstr("vorlan self-update completed\n"));
  EXPECT_THAT(first, ::testing::EndsWith("vorlan v0.3.0\n"));
  EXPECT_EQ(copy.Run({"version"}).Out, "vorlan v0.3.0\n");
}

// Ctrl-C, a termination request or a closed terminal during the download
// end vorlan as they would, and take the half-written download along.
TEST(SelfUpdateTest, AnInterruptedDownloadLeavesNothingBehind) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    ReleaseServer release(sandbox::ReleaseFailure::kStall);
    release.Publish("v0.3.0", VORLAN_NEXT_EXECUTABLE);
    release.Start();
    InstalledCopy copy;
    std::vector<std::string> env = {"HOME=" + copy.Home(), "PATH=/usr/bin:/bin"};
    for (const std::string& entry : release.Env()) env.push_back(entry);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string program = copy.Executable();
    std::string name = "vorlan", update = "update", self = "--self";
    char* argv[] = {name.data(), update.data(), self.data(), nullptr};

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A session of its own, as a terminal's job; no output to wait for.
      ::setsid();
      const int null = ::open("/dev/null", O_RDWR);
      for (const int fd : {0, 1, 2}) ::dup2(null, fd);
      ::execve(program.c_str(), argv, envp.data());
      ::_exit(127);
    }
    // Until half the artifact has arrived and the body stalls.
    const auto halfway = [&] {
      for (const std::string& entry : ListDir(copy.Dir())) {
        if (entry.starts_with(".vorlan-update-") &&
            std::filesystem::file_size(copy.Dir() + "/" + entry) > 0) {
          return true;
        }
      }
      return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!halfway() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const bool downloading = halfway();
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(downloading) << "the download never started";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_THAT(ListDir(copy.Dir()), UnorderedElementsAre("vorlan"));
  }
}

// The Codex CLI comes first, through npm into a sandbox prefix; then the
// executable. Needs the npm registry, as the installer's own npm test does.
TEST(SelfUpdateTest, UpdateBringsTheCodexCliUpToDateFirst) {
  ReleaseServer release;
  release.Publish("v0.3.0", VORLAN_NEXT_EXECUTABLE);
  release.Start();
  InstalledCopy copy;
  const std::string prefix = copy.Join("npm-prefix");
  std::vector<std::string> env = {
      "NPM_CONFIG_PREFIX=" + prefix,
      "NPM_CONFIG_CACHE=" + std::string(VORLAN_BINARY_DIR) + "/e2e-npm-cache",
      "NPM_CONFIG_UPDATE_NOTIFIER=false",
      "NPM_CONFIG_FUND=false",
      "NPM_CONFIG_AUDIT=false",
      "PATH=" + prefix + "/bin:" + NodeBinDir() + ":/usr/bin:/bin"};
  for (const std::string& entry : MachineNetworkEnv()) env.push_back(entry);
  for (const std::string& entry : release.Env()) env.push_back(entry);

  // Without a Codex CLI nothing is downloaded.
  const ProcessResult refused = copy.Run({"update"}, env);
  EXPECT_EQ(refused.ExitStatus, 1);
  EXPECT_EQ(refused.Err, "codex CLI is not installed; run vorlan install first\n");
  EXPECT_THAT(ListDir(copy.Dir()), UnorderedElementsAre("vorlan"));

  const ProcessResult installed =
      copy.RunProgram(NodeBinDir() + "/npm", {"install", "-g", "@openai/codex@latest"}, env);
  ASSERT_EQ(installed.ExitStatus, 0) << installed.Err;
  const ProcessResult update = copy.Run({"update"}, env);
  ASSERT_EQ(update.ExitStatus, 0) << update.Out << update.Err;
  EXPECT_THAT(update.Out,
              MatchesRegex("(.|\n)*Codex updated: " + prefix +
                           "/bin/codex \\(codex-cli [^)]+\\)\n"
                           "vorlan update scheduled: v0\\.3\\.0 \\(staged at [^)]+\\)\n"));
  ASSERT_TRUE(copy.WaitForHelper());
  EXPECT_EQ(copy.Run({"version"}).Out, "vorlan self-update completed\nvorlan v0.3.0\n");
}

}  // namespace
}  // namespace vorlan::test_support
