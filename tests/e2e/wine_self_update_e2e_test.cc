// The Windows build's self-update under wine: a copy of vorlan.exe in a
// directory of its own updates itself from a loopback release server to the
// same program built as v0.3.0. Windows, and wine too, refuse to delete or
// overwrite a running executable but let it be renamed, so the helper moves
// the running one aside; its own file goes by the delayed deletion of a
// cmd.exe that waits for it to exit.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crypto/ed25519_signing.h"
#include "crypto/hex.h"
#include "selfupdate/release/manifest.h"
#include "tests/e2e/wine_sandbox.h"

namespace vorlan::test_support {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::StartsWith;

constexpr std::string_view kPlatform = "windows-amd64";

// A release signed by vorlan-release whose Windows artifact is `executable`;
// the other platforms get stand-ins.
class Release {
 public:
  Release(const std::string& version, const std::string& executable) {
    Result<std::string> key = crypto::GenerateEd25519PrivateKey();
    Result<std::string> public_key = key ? crypto::Ed25519PublicKey(*key) : key;
    if (!public_key) {
      ADD_FAILURE() << public_key.error().Message();
      return;
    }
    public_key_hex_ = crypto::EncodeHex(*public_key);
    WriteFile(dir_.Join("release.pem"), *key, 0600);
    for (const selfupdate::ExpectedArtifact& expected : selfupdate::expectedArtifacts) {
      const std::string path = Dir() + "/" + std::string(expected.File);
      if (expected.Platform == kPlatform) {
        std::filesystem::create_directories(Dir());
        std::filesystem::copy_file(executable, path);
      } else {
        WriteFile(path, "the " + std::string(expected.Platform) + " build\n");
      }
    }
    const ProcessResult made = RunProcess(
        VORLAN_RELEASE_EXECUTABLE,
        {.Args = {"--version=" + version, "--commit=0123456789abcdef",
                  "--key=" + dir_.Join("release.pem"), "--artifacts=" + Dir(), "--out=" + Dir()}});
    EXPECT_EQ(made.ExitStatus, 0) << made.Err;
  }

  std::string Dir() const { return dir_.Join("release"); }
  std::string PublicKeyEnv() const { return "VORLAN_TEST_RELEASE_PUBLIC_KEY=" + public_key_hex_; }

 private:
  TempDir dir_;
  std::string public_key_hex_;
};

class WineSelfUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VORLAN_REQUIRE_WINE();
    std::filesystem::create_directories(AppDir());
    std::filesystem::copy_file(WindowsVorlan(), Copy());
  }

  std::string AppDir() const { return sandbox_.Join("app"); }
  std::string Copy() const { return AppDir() + "/vorlan.exe"; }
  ProcessResult RunCopy(const std::vector<std::string>& args,
                        const std::vector<std::string>& extra = {}) const {
    return sandbox_.RunProgram(Copy(), args, "", extra);
  }

  // Until the helper is done and its file deleted: no helper, backup or
  // staged file left beside the executable.
  bool WaitForHelper() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (std::chrono::steady_clock::now() < deadline) {
      bool busy = false;
      for (const std::string& name : ListDir(AppDir())) {
        busy = busy || name.starts_with(".vorlan-self-replace-") ||
               name.starts_with(".vorlan-self-backup-") || name.starts_with(".vorlan-update-");
      }
      if (!busy) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  WineSandbox sandbox_;
};

TEST_F(WineSelfUpdateTest, UpdatesItselfAndReportsItOnceAtTheNextStart) {
  Release release("v0.3.0", WindowsNextVorlan());
  WineServices services("sk-unused", {}, release.Dir());
  sandbox_.UseServices(services);

  const ProcessResult update = RunCopy({"update", "--self"}, {release.PublicKeyEnv()});
  ASSERT_EQ(update.ExitStatus, 0) << update.Out << update.Err;
  EXPECT_THAT(update.Out, StartsWith("vorlan update scheduled: v0.3.0 (staged at " +
                                     WinePath(AppDir()) + "\\.vorlan-update-"));
  EXPECT_THAT(update.Out, EndsWith(")\n"));
  EXPECT_EQ(update.Err, "");

  ASSERT_TRUE(WaitForHelper()) << ::testing::PrintToString(ListDir(AppDir()));
  EXPECT_EQ(RunCopy({"version"}).Out, "vorlan self-update completed\nvorlan v0.3.0\n");
  EXPECT_EQ(RunCopy({"version"}).Out, "vorlan v0.3.0\n");
  EXPECT_THAT(ListDir(AppDir()), ElementsAre("vorlan.exe"));
}

// A release whose executable does not start is taken back out: the old
// executable, moved aside while it ran, is put back, and the next start
// says why, once.
TEST_F(WineSelfUpdateTest, ANewExecutableThatDoesNotStartIsTakenBackOut) {
  const std::string not_a_program = sandbox_.Join("not-a-program.exe");
  WriteFile(not_a_program, "MZ and nothing else\n");
  Release release("v0.3.0", not_a_program);
  WineServices services("sk-unused", {}, release.Dir());
  sandbox_.UseServices(services);

  const ProcessResult update = RunCopy({"update", "--self"}, {release.PublicKeyEnv()});
  ASSERT_EQ(update.ExitStatus, 0) << update.Out << update.Err;
  ASSERT_TRUE(WaitForHelper()) << ::testing::PrintToString(ListDir(AppDir()));
  const ProcessResult first = RunCopy({"version"});
  // The reason ends in the system's sentence, which wine words its own way.
  EXPECT_THAT(first.Out, StartsWith("vorlan self-update failed: verify replacement: fork/exec " +
                                    WinePath(Copy()) + ": "));
  EXPECT_THAT(first.Out, EndsWith(".\nvorlan v0.2.0\n"));
  EXPECT_EQ(std::count(first.Out.begin(), first.Out.end(), '\n'), 2) << first.Out;
  EXPECT_EQ(RunCopy({"version"}).Out, "vorlan v0.2.0\n");
  EXPECT_THAT(ListDir(AppDir()), ElementsAre("vorlan.exe"));
}

// The helper's swap killed before each of its file steps in turn, with the
// replacement_crash_swapper of the Windows build: after every kill
// vorlan.exe is in place and answers as the old or the new version. The
// backup is a link; a copied one, whose every read and write of a whole
// executable is a step, is the Linux campaign's.
TEST_F(WineSelfUpdateTest, AKilledSwapLeavesTheOldOrTheNewExecutable) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  const std::string swapper = WindowsBuildDir() + "/replacement_crash_swapper.exe";
  // What the swapper ends with when it ends itself before a step.
  constexpr int kKilledStatus = 86;
  const auto inApp = [&](const std::string& name) { return AppDir() + "/" + name; };
  int oldSeen = 0;
  int newSeen = 0;
  for (int killAt = 1;; ++killAt) {
    ASSERT_LT(killAt, 200) << "the swap never got through";
    SCOPED_TRACE("killed before step " + std::to_string(killAt));
    std::filesystem::remove_all(AppDir());
    std::filesystem::create_directories(AppDir());
    std::filesystem::copy_file(WindowsVorlan(), Copy());
    std::filesystem::copy_file(WindowsNextVorlan(), inApp("staged.exe"));
    std::filesystem::copy_file(WindowsVorlan(), inApp(".vorlan-self-replace-" + token));
    WriteFile(inApp(".vorlan-self-result-" + token + ".json"),
              "{\"status\":\"scheduled\",\"operation_token\":\"" + token + "\"}\n");
    const ProcessResult swap = sandbox_.RunProgram(
        swapper, {std::to_string(killAt), "links", "--target=" + WinePath(Copy()),
                  "--staged=" + WinePath(inApp("staged.exe")),
                  "--helper=" + WinePath(inApp(".vorlan-self-replace-" + token)),
                  "--backup=" + WinePath(inApp(".vorlan-self-backup-" + token)),
                  "--result=" + WinePath(inApp(".vorlan-self-result-" + token + ".json")),
                  "--token=" + token, "--retry=5s"});
    ASSERT_TRUE(PathExists(Copy())) << ::testing::PrintToString(ListDir(AppDir()));
    // A finished swap's report comes first.
    const ProcessResult version = RunCopy({"version"});
    if (swap.ExitStatus != kKilledStatus) {
      ASSERT_EQ(swap.ExitStatus, 0) << swap.Err;
      EXPECT_EQ(version.Out, "vorlan self-update completed\nvorlan v0.3.0\n");
      break;
    }
    const bool isOld = version.Out.ends_with("vorlan v0.2.0\n");
    ASSERT_TRUE(isOld || version.Out.ends_with("vorlan v0.3.0\n")) << version.Out << version.Err;
    (isOld ? oldSeen : newSeen)++;
  }
  // Kills landed before the new executable arrived and after.
  EXPECT_GT(oldSeen, 0);
  EXPECT_GT(newSeen, 0);
  std::printf("survived %d kills, %d with the old executable in place, %d with the new\n",
              oldSeen + newSeen, oldSeen, newSeen);
}

}  // namespace
}  // namespace vorlan::test_support
