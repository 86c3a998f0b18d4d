// The swap run whole, through the host's platform steps: the executables
// are shell scripts here, and verification runs the new one.
#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "os/testing/faulty_file_system.h"
#include "selfupdate/replacement/helper.h"
#include "selfupdate/replacement/status.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"

namespace vorlan::selfupdate {
namespace {

using os::test_support::FaultyFileSystem;
using os::test_support::Op;
using ::testing::ElementsAre;
using vorlan::test_support::ErrorIs;
using vorlan::test_support::FileMode;
using vorlan::test_support::IsOk;
using vorlan::test_support::ListDir;
using vorlan::test_support::PathExists;
using vorlan::test_support::ReadFile;
using vorlan::test_support::TempDir;
using vorlan::test_support::WriteFile;

using std::chrono::milliseconds;

// Has the 32 lower-case hexadecimal characters that normalized demands; the file names below are
// built from it.
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

// An old executable, a staged new one and the hand-off's files, as the
// scheduler leaves them.
class SwapTest : public ::testing::Test {
 protected:
  static constexpr std::string_view kOld = "#!/bin/sh\necho old\n";

  // The target gets 0750 and the staged file 0600, so a final mode of 0750 shows that the old bits
  // were carried over. The new script exits with 3 on wrong arguments and with 4 if it can read a
  // line, and either makes verification fail.
  void SetUp() override {
    WriteFile(target(), kOld, 0750);
    // The new one insists on being asked for its version alone, with no input.
    WriteNew(
        "[ \"$#\" -eq 1 ] && [ \"$1\" = version ] || exit 3\n"
        "if read line; then exit 4; fi\n"
        "echo new");
    // Only its removal is of interest: the swap runs inside the test process, so this file is not
    // executed.
    WriteFile(helper(), "helper", 0750);
    ASSERT_THAT(writeReplacementStatus(os::HostFileSystem(), result(),
                                       {"scheduled", "", std::string(kToken)}),
                IsOk());
    // The values follow the field order of ReplacementRequest, whose path and token fields are all
    // strings, so the compiler would not notice two that are swapped.
    req_ = {target(),
            staged(),
            helper(),
            backup(),
            result(),
            std::string(kToken),
            std::chrono::seconds(15)};
  }

  // The download's bits, as the update client leaves them.
  void WriteNew(std::string_view body) {
    // Kept so that tests can compare the target with the whole new script after the staged file
    // has moved.
    new_content_ = "#!/bin/sh\n" + std::string(body) + "\n";
    WriteFile(staged(), new_content_, 0600);
  }

  std::string target() const { return dir_.Join("app"); }
  std::string staged() const { return dir_.Join("staged"); }
  // These names are spelled out instead of taken from the functions in request.cc, so a changed
  // naming pattern makes the requests here fail.
  std::string helper() const { return dir_.Join(".vorlan-self-replace-" + std::string(kToken)); }
  std::string backup() const { return dir_.Join(".vorlan-self-backup-" + std::string(kToken)); }
  std::string result() const {
    return dir_.Join(".vorlan-self-result-" + std::string(kToken) + ".json");
  }
  std::string resultName() const { return ".vorlan-self-result-" + std::string(kToken) + ".json"; }

  // The options hold a pointer to the file system, which therefore has to outlive the call; a
  // temporary in the caller's expression does. Tests of a hanging executable pass a shorter verify
  // limit.
  Status Run(const FaultyFileSystem& files, const Context& ctx = Context::Background(),
             Duration verify_limit = std::chrono::seconds(10)) {
    return RunReplacement(
        ctx, req_, discard_, discard_,
        {.Files = &files, .RetryInterval = milliseconds(100), .VerifyLimit = verify_limit});
  }

  std::string ResultFile() const { return ReadFile(result()); }
  // Uses the real encoder, so the comparison covers the whole file including the token.
  std::string StatusOf(std::string_view status, std::string_view error = "") const {
    return encodeReplacementStatus({std::string(status), std::string(error), std::string(kToken)});
  }

  // The old executable is back, with its bits, and only the status is left
  // of the operation.
  void ExpectOldRestored(const std::string& error) {
    // Serves failures before the install as well as after it. The listing of two names shows that
    // the staged file, the backup and the helper are gone.
    EXPECT_EQ(ReadFile(target()), kOld);
    EXPECT_EQ(FileMode(target()), 0750u);
    EXPECT_THAT(ListDir(dir_.path()), ElementsAre(resultName(), "app"));
    EXPECT_EQ(ResultFile(), StatusOf("failed", error));
  }

  TempDir dir_;
  ReplacementRequest req_;
  std::string new_content_;
  DiscardWriter discard_;
};

TEST_F(SwapTest, PutsTheNewExecutableInPlaceWithTheOldBits) {
  // Through the command line, as the helper gets it.
  const std::vector<std::string> args = req_.commandArgs();
  // Drops the command word, which the argument parser would refuse. This path uses the default
  // options and thus the host's file system.
  ASSERT_THAT(
      RunReplacementCommand(Context::Background(), std::span(args).subspan(1), discard_, discard_),
      IsOk());
  EXPECT_EQ(ReadFile(target()), new_content_);
  EXPECT_EQ(FileMode(target()), 0750u);
  EXPECT_THAT(ListDir(dir_.path()), ElementsAre(resultName(), "app"));
  EXPECT_EQ(ResultFile(), StatusOf("success"));

  StringWriter out;
  ConsumeReplacementStatuses(target(), out);
  EXPECT_EQ(out.str(), "vorlan self-update completed\n");
  // The first call deleted the result file after printing, so the second has nothing to report.
  out.clear();
  ConsumeReplacementStatuses(target(), out);
  EXPECT_EQ(out.str(), "");
}

// With links failing, makeBackup falls back to copyBackup. The listing shows that the copy is
// removed after success just as a link would be.
TEST_F(SwapTest, CopiesTheOldExecutableWhereLinksAreRefused) {
  FaultyFileSystem files;
  files.Fail(Op::kLink);
  ASSERT_THAT(Run(files), IsOk());
  EXPECT_EQ(ReadFile(target()), new_content_);
  EXPECT_THAT(ListDir(dir_.path()), ElementsAre(resultName(), "app"));
}

// Both operations have to fail to simulate the lock: if only the link failed, the copy would
// succeed at once. With 100 ms between attempts, the backup gets through shortly after the 300 ms
// have passed, well within the 15 seconds allowed.
TEST_F(SwapTest, WaitsForATargetLockedForAWhile) {
  FaultyFileSystem files;
  const auto until = std::chrono::steady_clock::now() + milliseconds(300);
  files.FailUntil(Op::kLink, until, "/app");
  files.FailUntil(Op::kOpen, until, "/app");
  ASSERT_THAT(Run(files), IsOk());
  EXPECT_EQ(ReadFile(target()), new_content_);
  EXPECT_EQ(ResultFile(), StatusOf("success"));
}

// The faults last an hour, so the 300 ms retry duration is what ends the wait. The error names
// "open" because makeBackup drops the link's error and returns that of the copy.
TEST_F(SwapTest, GivesUpOnATargetLockedPastTheDeadline) {
  FaultyFileSystem files;
  const auto until = std::chrono::steady_clock::now() + std::chrono::hours(1);
  files.FailUntil(Op::kLink, until, "/app");
  files.FailUntil(Op::kOpen, until, "/app");
  req_.RetryDuration = milliseconds(300);
  const std::string error = "backup current executable: open " + target() + ": input/output error";
  EXPECT_THAT(Run(files), ErrorIs(error));
  ExpectOldRestored(error);

  StringWriter out;
  ConsumeReplacementStatuses(target(), out);
  EXPECT_EQ(out.str(), "vorlan self-update failed: " + error + "\n");
  EXPECT_FALSE(PathExists(result()));
}

// retryUntil makes its first attempt before it looks at the context, so the backup has to fail for
// the wait to be reached. swapExecutable passes context errors on without a prefix, hence the bare
// text.
TEST_F(SwapTest, AnEndingContextStopsTheWaitAtOnce) {
  FaultyFileSystem files;
  files.Fail(Op::kLink, 0, "/app");
  files.Fail(Op::kOpen, 0, "/app");
  const Context cancelled = Context::WithCancel(Context::Background());
  cancelled.Cancel();
  EXPECT_THAT(Run(files, cancelled), ErrorIs("context canceled"));
  ExpectOldRestored("context canceled");
}

// Covers a failing and a hanging executable, each with a linked and a copied backup. A timed-out
// check keeps the "verify replacement" prefix, since it is the check's own limit that ended and
// not the caller's context.
TEST_F(SwapTest, RestoresTheOldExecutableWhenTheNewOneFailsItsCheck) {
  struct Case {
    std::string name;
    std::string body;
    bool links;
    std::string want;
  };
  const Case cases[] = {
      {"exits 1", "exit 1", true, "verify replacement: exit status 1"},
      {"exits 1, backup copied", "exit 1", false, "verify replacement: exit status 1"},
      {"hangs", "exec sleep 30", true, "verify replacement: context deadline exceeded"},
      {"hangs, backup copied", "exec sleep 30", false,
       "verify replacement: context deadline exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteNew(c.body);
    // Each round starts from the old executable that the restore before it put back; the staged
    // file, the status and the helper are written anew.
    ASSERT_THAT(writeReplacementStatus(os::HostFileSystem(), result(),
                                       {"running", "", std::string(kToken)}),
                IsOk());
    FaultyFileSystem files;
    if (!c.links) files.Fail(Op::kLink);
    EXPECT_THAT(Run(files, Context::Background(), milliseconds(300)), ErrorIs(c.want));
    ExpectOldRestored(c.want);
    WriteFile(helper(), "helper", 0750);
  }
}

// The move is one step, so the old executable never left the target; a
// backup that cannot be moved back is not even tried, and nothing says
// "restore failed".
TEST_F(SwapTest, AFailedInstallKeepsTheOldExecutable) {
  for (const bool links : {true, false}) {
    SCOPED_TRACE(links ? "backup linked" : "backup copied");
    FaultyFileSystem files;
    files.Fail(Op::kRename, 1, "/staged");
    // Recording the status renames a file as well, but its paths contain neither "/staged" nor
    // "-backup-", so the failure is still written to the result file.
    files.Fail(Op::kRename, 0, "-backup-");
    if (!links) files.Fail(Op::kLink);
    const std::string error =
        "install replacement: rename " + staged() + " " + target() + ": input/output error";
    EXPECT_THAT(Run(files), ErrorIs(error));
    ExpectOldRestored(error);
    // The failed run removed the staged file and the helper, and the next round needs both.
    WriteNew("echo new");
    WriteFile(helper(), "helper", 0750);
  }
}

// The new executable fails its check and the way back is blocked, so the target keeps it. The
// backup must survive, as it is the old executable's last copy, while the helper is removed as
// usual.
TEST_F(SwapTest, AFailedRestoreLeavesTheNewExecutableAtTheTargetAndSaysSo) {
  WriteNew("exit 1");
  FaultyFileSystem files;
  files.Fail(Op::kRename, 0, "-backup-");
  const std::string error = "verify replacement: exit status 1 (restore failed: rename " +
                            backup() + " " + target() + ": input/output error)";
  EXPECT_THAT(Run(files), ErrorIs(error));
  EXPECT_EQ(ReadFile(target()), new_content_);
  EXPECT_EQ(ReadFile(backup()), kOld);
  EXPECT_EQ(ResultFile(), StatusOf("failed", error));
  EXPECT_FALSE(PathExists(helper()));
}

// The blocks share one fixture and depend on their order: the first two must leave everything as
// SetUp made it, so that the last can run a full swap.
TEST_F(SwapTest, StatusFailures) {
  {
    SCOPED_TRACE("running not recorded: nothing is touched");
    FaultyFileSystem files;
    // The first temporary file is the one for the "running" status, so the run ends before the
    // swap and all four files stay.
    files.Fail(Op::kCreateTemp);
    EXPECT_THAT(Run(files), ErrorIs("write replacement status: open " + dir_.path() +
                                    "/.vorlan-status-*: input/output error"));
    EXPECT_EQ(ReadFile(target()), kOld);
    EXPECT_THAT(ListDir(dir_.path()), ElementsAre(helper().substr(dir_.path().size() + 1),
                                                  resultName(), "app", "staged"));
    EXPECT_EQ(ResultFile(), StatusOf("scheduled"));
  }
  {
    SCOPED_TRACE("an invalid request: nothing is touched");
    // normalized refuses the token before a status is written, so the file still says "scheduled".
    req_.OperationToken = "x";
    EXPECT_THAT(Run(FaultyFileSystem()), ErrorIs("replacement operation token is invalid"));
    EXPECT_EQ(ResultFile(), StatusOf("scheduled"));
    EXPECT_TRUE(PathExists(staged()));
    // The last block needs a valid request again.
    req_.OperationToken = kToken;
  }
  {
    SCOPED_TRACE("success not recorded: the helper and the backup stay");
    FaultyFileSystem files;
    // The first temporary file carries "running" and the second "success", so the swap itself goes
    // through and only its record fails.
    files.Fail(Op::kCreateTemp, 2);
    EXPECT_THAT(Run(files), ErrorIs("write replacement result: open " + dir_.path() +
                                    "/.vorlan-status-*: input/output error"));
    EXPECT_EQ(ReadFile(target()), new_content_);
    EXPECT_EQ(ReadFile(backup()), kOld);
    EXPECT_TRUE(PathExists(helper()));
    EXPECT_EQ(ResultFile(), StatusOf("running"));
  }
}

}  // namespace
}  // namespace vorlan::selfupdate
