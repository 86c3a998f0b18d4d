#include "selfupdate/handoff.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "os/testing/faulty_file_system.h"
#include "selfupdate/replacement_status.h"
#include "tests/support/emulation.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"

namespace vorlan::selfupdate {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReplacementRequest and outside the unnamed one. Failed comparisons then show the fields instead
// of raw bytes.
void PrintTo(const ReplacementRequest& req, std::ostream* os) {
  *os << "{" << req.TargetPath << ", " << req.StagedPath << ", " << req.HelperPath << ", "
      << req.BackupPath << ", " << req.ResultPath << ", " << req.OperationToken << ", "
      << FormatDuration(req.RetryDuration) << "}";
}

namespace {

using os::testing::FaultyFileSystem;
using os::testing::Op;
using ::testing::ElementsAre;
using vorlan::testing::ErrorIs;
using vorlan::testing::FileMode;
using vorlan::testing::HasValue;
using vorlan::testing::IsOk;
using vorlan::testing::ListDir;
using vorlan::testing::PathExists;
using vorlan::testing::ReadFile;
using vorlan::testing::TempDir;
using vorlan::testing::WriteFile;

// Has the form that isOperationToken accepts. Being fixed, it lets Scene name the operation's
// files in advance.
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

// A directory with a target and a staged file, and the request for them.
struct Scene {
  // Builds a request that normalized accepts unchanged. Only the target and the staged file exist;
  // nothing lies at the helper, backup and result paths until a case puts something there.
  Scene() {
    WriteFile(target(), "old", 0755);
    WriteFile(staged(), "new", 0600);
    req.TargetPath = target();
    req.StagedPath = staged();
    req.HelperPath = dir.Join(".vorlan-self-replace-" + std::string(kToken));
    req.BackupPath = dir.Join(".vorlan-self-backup-" + std::string(kToken));
    req.ResultPath = dir.Join(".vorlan-self-result-" + std::string(kToken) + ".json");
    req.OperationToken = kToken;
    req.RetryDuration = std::chrono::seconds(15);
  }
  std::string target() const { return dir.Join("app"); }
  std::string staged() const { return dir.Join("staged"); }

  TempDir dir;
  ReplacementRequest req;
};

TEST(NormalizedTest, RefusesEachBrokenRule) {
  using Change = std::function<void(Scene&)>;
  using Want = std::function<std::string(const Scene&)>;
  const auto text = [](std::string message) { return [message](const Scene&) { return message; }; };
  struct Case {
    std::string name;
    Change change;
    Want want;
  };
  const Case cases[] = {
      {"no target", [](Scene& s) { s.req.TargetPath.clear(); },
       text("replacement target path is required")},
      {"relative staged", [](Scene& s) { s.req.StagedPath = "staged"; },
       text("replacement staged path must be absolute")},
      {"no result", [](Scene& s) { s.req.ResultPath.clear(); },
       text("replacement result path is required")},
      {"upper-case token",
       [](Scene& s) { s.req.OperationToken = "0123456789ABCDEF0123456789abcdef"; },
       text("replacement operation token is invalid")},
      {"31 characters", [](Scene& s) { s.req.OperationToken.pop_back(); },
       text("replacement operation token is invalid")},
      {"33 characters", [](Scene& s) { s.req.OperationToken += "0"; },
       text("replacement operation token is invalid")},
      {"no token", [](Scene& s) { s.req.OperationToken.clear(); },
       text("replacement operation token is invalid")},
      {"zero retry", [](Scene& s) { s.req.RetryDuration = Duration(0); },
       text("replacement retry duration is out of bounds")},
      {"negative retry", [](Scene& s) { s.req.RetryDuration = -std::chrono::seconds(1); },
       text("replacement retry duration is out of bounds")},
      {"retry over two minutes", [](Scene& s) { s.req.RetryDuration = std::chrono::seconds(121); },
       text("replacement retry duration is out of bounds")},
      {"staged elsewhere",
       [](Scene& s) {
         WriteFile(s.dir.Join("sub/staged"), "new");
         s.req.StagedPath = s.dir.Join("sub/staged");
       },
       text("replacement staged path must share target directory")},
      {"result of another token",
       [](Scene& s) {
         s.req.ResultPath = s.dir.Join(".vorlan-self-result-" + std::string(32, 'f') + ".json");
       },
       text("replacement result path does not match operation token")},
      {"helper under the backup's name", [](Scene& s) { s.req.HelperPath = s.req.BackupPath; },
       text("replacement helper path does not match operation token")},
      {"staged missing", [](Scene& s) { ::unlink(s.staged().c_str()); },
       [](const Scene& s) {
         return "stat staged file: lstat " + s.staged() + ": no such file or directory";
       }},
      {"staged a link",
       [](Scene& s) {
         ::unlink(s.staged().c_str());
         ASSERT_EQ(::symlink(s.target().c_str(), s.staged().c_str()), 0);
       },
       text("staged file is not regular")},
      {"staged a directory",
       [](Scene& s) {
         ::unlink(s.staged().c_str());
         ASSERT_EQ(::mkdir(s.staged().c_str(), 0700), 0);
       },
       text("staged file is not regular")},
      {"read-only directory", [](Scene& s) { ASSERT_EQ(::chmod(s.dir.path().c_str(), 0555), 0); },
       text("target directory is not writable")},
      {"directory reached through a link",
       [](Scene& s) {
         ASSERT_EQ(::symlink(s.dir.path().c_str(), s.dir.Join("via").c_str()), 0);
         for (std::string* path : {&s.req.TargetPath, &s.req.StagedPath, &s.req.HelperPath,
                                   &s.req.BackupPath, &s.req.ResultPath}) {
           path->replace(0, s.dir.path().size(), s.dir.Join("via"));
         }
       },
       text("target directory is not a regular directory")},
      {"target missing", [](Scene& s) { ::unlink(s.target().c_str()); },
       [](const Scene& s) {
         return "stat target file: lstat " + s.target() + ": no such file or directory";
       }},
      {"target a link",
       [](Scene& s) {
         ::unlink(s.target().c_str());
         ASSERT_EQ(::symlink(s.staged().c_str(), s.target().c_str()), 0);
       },
       text("target file is not regular")},
      {"backup a directory",
       [](Scene& s) { ASSERT_EQ(::mkdir(s.req.BackupPath.c_str(), 0700), 0); },
       text("replacement backup path is not a regular file")},
      {"result a link",
       [](Scene& s) { ASSERT_EQ(::symlink(s.staged().c_str(), s.req.ResultPath.c_str()), 0); },
       text("replacement result path is not a regular file")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    c.change(scene);
    EXPECT_THAT(scene.req.normalized(os::HostFileSystem()), ErrorIs(c.want(scene)));
    ::chmod(scene.dir.path().c_str(), 0700);
  }
}

// A missing helper file is fine, but an lstat that fails for another reason must not pass for a
// missing one.
TEST(NormalizedTest, ReportsAFailedLookAtAnOperationFile) {
  Scene scene;
  FaultyFileSystem files;
  files.Fail(Op::kLstat, 0, ".vorlan-self-replace-");
  EXPECT_THAT(scene.req.normalized(files), ErrorIs("stat replacement helper path: lstat " +
                                                   scene.req.HelperPath + ": input/output error"));
}

// The counterpart to the refusals: both ends of the retry range are valid, and regular files left
// at the backup and result paths do not stand in the way.
TEST(NormalizedTest, AcceptsTheBoundsAndCleansThePaths) {
  struct Case {
    std::string name;
    std::function<void(Scene&)> change;
  };
  const Case cases[] = {
      {"one nanosecond", [](Scene& s) { s.req.RetryDuration = Duration(1); }},
      {"two minutes", [](Scene& s) { s.req.RetryDuration = std::chrono::seconds(120); }},
      {"a regular file at the backup path", [](Scene& s) { WriteFile(s.req.BackupPath, "stale"); }},
      {"a previous status", [](Scene& s) { WriteFile(s.req.ResultPath, "{}"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    c.change(scene);
    // These paths are already clean, so the result must equal the request in every field.
    EXPECT_THAT(scene.req.normalized(os::HostFileSystem()), HasValue(scene.req));
  }

  Scene scene;
  ReplacementRequest messy = scene.req;
  // Cleaning works on the text alone: "//sub/../app" becomes "/app" although no directory "sub"
  // exists in this scene.
  messy.TargetPath = scene.dir.path() + "//sub/../app";
  messy.StagedPath = scene.dir.path() + "/./staged";
  // Without cleaning, the base name would be "." and the token check would refuse the path.
  messy.ResultPath += "/.";
  EXPECT_THAT(messy.normalized(os::HostFileSystem()), HasValue(scene.req));
}

// The paths need not exist, because commandArgs only formats the fields and validates nothing. The
// order of the arguments is part of what is compared.
TEST(CommandArgsTest, NamesEveryFileAndTheRetryAsDurationText) {
  ReplacementRequest req{
      "/d/app", "/d/staged", "/d/h", "/d/b", "/d/r", std::string(kToken), std::chrono::seconds(15)};
  EXPECT_THAT(req.commandArgs(),
              ElementsAre("__self-replace", "--target=/d/app", "--staged=/d/staged",
                          "--helper=/d/h", "--backup=/d/b", "--result=/d/r",
                          "--token=" + std::string(kToken), "--retry=15s"));
  // 90 seconds shows that the text is split into units and not written as plain seconds.
  req.RetryDuration = std::chrono::seconds(90);
  EXPECT_EQ(req.commandArgs().back(), "--retry=1m30s");
}

TEST(RandomOperationTokenTest, IsFreshHexadecimalText) {
  const Result<std::string> first = randomOperationToken();
  const Result<std::string> second = randomOperationToken();
  ASSERT_THAT(first, IsOk());
  ASSERT_THAT(second, IsOk());
  EXPECT_TRUE(isOperationToken(*first)) << *first;
  // Two draws of 16 random bytes are equal with a chance of 1 in 2^128, so a match here means that
  // the source repeats itself.
  EXPECT_NE(*first, *second);
}

// The operation's random token, as "T", so that messages compare exactly.
std::string MaskToken(std::string_view text) {
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  std::string masked;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = i;
    while (end < text.size() && hex(text[end])) ++end;
    if (end == i) {
      masked += text[i++];
      continue;
    }
    masked += end - i == 32 ? std::string("T") : std::string(text.substr(i, end - i));
    i = end;
  }
  return masked;
}

std::string MaskToken(const Status& status) {
  return status ? "success" : MaskToken(status.error().Message());
}

bool AppearsWithinSeconds(const std::string& path, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (PathExists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class ScheduleTest : public ::testing::Test {
 protected:
  // The current executable: a script that, run as the helper, reports the
  // arguments it was given.
  void WriteTarget(mode_t mode) {
    WriteFile(target(),
              "#!/bin/sh\n"
              "printf '%s\\n' \"$0\" \"$@\" >'" +
                  dir_.Join("args.part") + "' && mv '" + dir_.Join("args.part") + "' '" +
                  dir_.Join("args") + "'\n",
              mode);
  }
  std::string target() const { return dir_.Join("app"); }
  std::string staged() const { return dir_.Join("staged"); }
  ReplacementRequest request() const { return {target(), staged(), "", "", "", "", Duration(0)}; }

  void SetUp() override {
    WriteTarget(0750);
    WriteFile(staged(), "new", 0600);
  }

  TempDir dir_;
  DiscardWriter discard_;
};

TEST_F(ScheduleTest, CopiesTheExecutableRecordsTheHandOffAndStartsTheHelper) {
  ASSERT_THAT(scheduleReplacement(Context::Background(), request(), discard_, discard_), IsOk());

  // The helper has run; its file and the status stay for it to use.
  ASSERT_TRUE(AppearsWithinSeconds(dir_.Join("args"), 10));
  std::vector<std::string> names = ListDir(dir_.path());
  std::string token;
  for (const std::string& name : names) {
    if (name.starts_with(".vorlan-self-replace-")) token = name.substr(21);
  }
  ASSERT_TRUE(isOperationToken(token)) << ::testing::PrintToString(names);
  const std::string helper = dir_.Join(".vorlan-self-replace-" + token);
  const std::string result = dir_.Join(".vorlan-self-result-" + token + ".json");
  EXPECT_THAT(names,
              ElementsAre(".vorlan-self-replace-" + token, ".vorlan-self-result-" + token + ".json",
                          "app", "args", "staged"));
  EXPECT_EQ(ReadFile(helper), ReadFile(target()));
  EXPECT_EQ(FileMode(helper), 0750u);
  EXPECT_EQ(ReadFile(result), "{\"status\":\"scheduled\",\"operation_token\":\"" + token + "\"}\n");
  EXPECT_EQ(ReadFile(dir_.Join("args")),
            helper + "\n__self-replace\n--target=" + target() + "\n--staged=" + staged() +
                "\n--helper=" + helper + "\n--backup=" + dir_.Join(".vorlan-self-backup-" + token) +
                "\n--result=" + result + "\n--token=" + token + "\n--retry=15s\n");
}

TEST_F(ScheduleTest, AHelperThatCannotStartLeavesTheFailureAndNoHelper) {
  if (const std::string why = testing::SpawnIsAPlainFork(); !why.empty()) GTEST_SKIP() << why;
  // Even root may not run a file without an execute bit, and the helper
  // has the target's bits.
  WriteTarget(0644);
  const Status scheduled =
      scheduleReplacement(Context::Background(), request(), discard_, discard_);
  EXPECT_EQ(MaskToken(scheduled), "start replacement helper: fork/exec " + dir_.path() +
                                      "/.vorlan-self-replace-T: permission denied");
  const std::vector<std::string> names = ListDir(dir_.path());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(MaskToken(names[0]), ".vorlan-self-result-T.json");
  EXPECT_EQ(MaskToken(ReadFile(dir_.Join(names[0]))),
            "{\"status\":\"failed\",\"error\":\"fork/exec " + dir_.path() +
                "/.vorlan-self-replace-T: permission denied\",\"operation_token\":\"T\"}\n");
}

TEST_F(ScheduleTest, EveryEarlierFailureLeavesNothingBehind) {
  struct Case {
    std::string name;
    std::function<void(FaultyFileSystem&, ReplacementRequest&)> change;
    std::string want;
  };
  const std::string helper = dir_.path() + "/.vorlan-self-replace-T";
  const std::string status = dir_.path() + "/.vorlan-status-*";
  const Case cases[] = {
      {"relative target", [](FaultyFileSystem&, ReplacementRequest& r) { r.TargetPath = "app"; },
       "replacement target and staged paths must be absolute"},
      {"relative staged", [](FaultyFileSystem&, ReplacementRequest& r) { r.StagedPath = "staged"; },
       "replacement target and staged paths must be absolute"},
      {"staged elsewhere",
       [](FaultyFileSystem&, ReplacementRequest& r) { r.StagedPath = "/staged"; },
       "replacement staged path must share target directory"},
      {"retry out of bounds",
       [](FaultyFileSystem&, ReplacementRequest& r) { r.RetryDuration = std::chrono::minutes(3); },
       "replacement retry duration is out of bounds"},
      {"target unreadable",
       [](FaultyFileSystem& f, ReplacementRequest&) { f.Fail(Op::kOpen, 1, "/app"); },
       "open current executable: open " + target() + ": input/output error"},
      {"helper not created",
       [](FaultyFileSystem& f, ReplacementRequest&) { f.Fail(Op::kCreateExclusive); },
       "create replacement helper: open " + helper + ": input/output error"},
      {"disk full",
       [](FaultyFileSystem& f, ReplacementRequest&) { f.Fail(Op::kWrite, 1, "self-replace"); },
       "copy replacement helper: write " + helper + ": no space left on device"},
      {"flush fails",
       [](FaultyFileSystem& f, ReplacementRequest&) { f.Fail(Op::kSync, 1, "self-replace"); },
       "copy replacement helper: sync " + helper + ": input/output error"},
      {"close fails",
       [](FaultyFileSystem& f, ReplacementRequest&) { f.Fail(Op::kClose, 1, "self-replace"); },
       "copy replacement helper: close " + helper + ": input/output error"},
      {"status not written",
       [](FaultyFileSystem& f, ReplacementRequest&) { f.Fail(Op::kCreateTemp); },
       "persist replacement handoff: open " + status + ": input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyFileSystem files;
    ReplacementRequest req = request();
    c.change(files, req);
    EXPECT_EQ(MaskToken(scheduleReplacement(Context::Background(), req, discard_, discard_, files)),
              c.want);
    EXPECT_THAT(ListDir(dir_.path()), ElementsAre("app", "staged"));
  }
}

}  // namespace
}  // namespace vorlan::selfupdate
