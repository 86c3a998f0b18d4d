#include "selfupdate/replacement/handoff.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/paths.h"
#include "os/testing/faulty_file_system.h"
#include "selfupdate/replacement/status.h"
#include "selfupdate/replacement/testing/schedule_test.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"

namespace vorlan::selfupdate {

void PrintTo(const ReplacementRequest& req, std::ostream* os) {
  *os << "{" << req.TargetPath << ", " << req.StagedPath << ", " << req.HelperPath << ", "
      << req.BackupPath << ", " << req.ResultPath << ", " << req.OperationToken << ", "
      << FormatDuration(req.RetryDuration) << "}";
}

namespace {

using os::test_support::FaultyFileSystem;
using os::test_support::Op;
using test_support::MaskToken;
using test_support::ScheduleTest;
using ::testing::ElementsAre;
using vorlan::test_support::ErrorIs;
using vorlan::test_support::FileMode;
using vorlan::test_support::HasValue;
using vorlan::test_support::IsOk;
using vorlan::test_support::ListDir;
using vorlan::test_support::MakeDirectory;
using vorlan::test_support::MakeSymlink;
using vorlan::test_support::PathExists;
using vorlan::test_support::ReadFile;
using vorlan::test_support::TempDir;
using vorlan::test_support::WriteFile;

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

// A directory with a target and a staged file, and the request for them.
struct Scene {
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
  // What a case needs of the host beyond regular files and directories.
  enum class Needs { kNothing, kLinks, kDirectoryModes };
  struct Case {
    std::string name;
    Change change;
    Want want;
    Needs needs = Needs::kNothing;
  };
  const auto remove = [](const std::string& path) { ASSERT_TRUE(std::filesystem::remove(path)); };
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
      {"staged missing", [&](Scene& s) { remove(s.staged()); },
       [](const Scene& s) {
         return "stat staged file: lstat " + s.staged() + ": " +
                vorlan::test_support::NoSuchFileText();
       }},
      {"staged a link",
       [&](Scene& s) {
         remove(s.staged());
         ASSERT_TRUE(MakeSymlink(s.target(), s.staged()));
       },
       text("staged file is not regular"), Needs::kLinks},
      {"staged a directory",
       [&](Scene& s) {
         remove(s.staged());
         MakeDirectory(s.staged());
       },
       text("staged file is not regular")},
      {"read-only directory", [](Scene& s) { vorlan::test_support::SetMode(s.dir.path(), 0555); },
       text("target directory is not writable"), Needs::kDirectoryModes},
      {"directory reached through a link",
       [](Scene& s) {
         ASSERT_TRUE(MakeSymlink(s.dir.path(), s.dir.Join("via")));
         for (std::string* path : {&s.req.TargetPath, &s.req.StagedPath, &s.req.HelperPath,
                                   &s.req.BackupPath, &s.req.ResultPath}) {
           path->replace(0, s.dir.path().size(), s.dir.Join("via"));
         }
       },
       text("target directory is not a regular directory"), Needs::kLinks},
      {"target missing", [&](Scene& s) { remove(s.target()); },
       [](const Scene& s) {
         return "stat target file: lstat " + s.target() + ": " +
                vorlan::test_support::NoSuchFileText();
       }},
      {"target a link",
       [&](Scene& s) {
         remove(s.target());
         ASSERT_TRUE(MakeSymlink(s.staged(), s.target()));
       },
       text("target file is not regular"), Needs::kLinks},
      {"backup a directory", [](Scene& s) { MakeDirectory(s.req.BackupPath); },
       text("replacement backup path is not a regular file")},
      {"result a link", [](Scene& s) { ASSERT_TRUE(MakeSymlink(s.staged(), s.req.ResultPath)); },
       text("replacement result path is not a regular file"), Needs::kLinks},
  };
  // Windows keeps no write bits on directories.
  const bool keeps_directory_modes = vorlan::test_support::ShownDirectoryMode(0555) == 0555;
  for (const Case& c : cases) {
    if ((c.needs == Needs::kLinks && !vorlan::test_support::HostMakesSymlinks()) ||
        (c.needs == Needs::kDirectoryModes && !keeps_directory_modes)) {
      continue;
    }
    SCOPED_TRACE(c.name);
    Scene scene;
    c.change(scene);
    EXPECT_THAT(scene.req.normalized(os::HostFileSystem()), ErrorIs(c.want(scene)));
    vorlan::test_support::SetMode(scene.dir.path(), 0700);
  }
}

TEST(NormalizedTest, ReportsAFailedLookAtAnOperationFile) {
  Scene scene;
  FaultyFileSystem files;
  files.Fail(Op::kLstat, 0, ".vorlan-self-replace-");
  EXPECT_THAT(scene.req.normalized(files), ErrorIs("stat replacement helper path: lstat " +
                                                   scene.req.HelperPath + ": input/output error"));
}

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
    EXPECT_THAT(scene.req.normalized(os::HostFileSystem()), HasValue(scene.req));
  }

  Scene scene;
  ReplacementRequest messy = scene.req;
  messy.TargetPath = scene.dir.path() + "//sub/../app";
  messy.StagedPath = scene.dir.path() + "/./staged";
  messy.ResultPath += "/.";
  EXPECT_THAT(messy.normalized(os::HostFileSystem()), HasValue(scene.req));
}

TEST(CommandArgsTest, NamesEveryFileAndTheRetryAsDurationText) {
  ReplacementRequest req{
      "/d/app", "/d/staged", "/d/h", "/d/b", "/d/r", std::string(kToken), std::chrono::seconds(15)};
  EXPECT_THAT(req.commandArgs(),
              ElementsAre("__self-replace", "--target=/d/app", "--staged=/d/staged",
                          "--helper=/d/h", "--backup=/d/b", "--result=/d/r",
                          "--token=" + std::string(kToken), "--retry=15s"));
  req.RetryDuration = std::chrono::seconds(90);
  EXPECT_EQ(req.commandArgs().back(), "--retry=1m30s");
}

TEST(RandomOperationTokenTest, IsFreshHexadecimalText) {
  const Result<std::string> first = randomOperationToken();
  const Result<std::string> second = randomOperationToken();
  ASSERT_THAT(first, IsOk());
  ASSERT_THAT(second, IsOk());
  EXPECT_TRUE(isOperationToken(*first)) << *first;
  EXPECT_NE(*first, *second);
}

TEST_F(ScheduleTest, EveryEarlierFailureLeavesNothingBehind) {
  struct Case {
    std::string name;
    std::function<void(FaultyFileSystem&, ReplacementRequest&)> change;
    std::string want;
  };
  const std::string helper = dir_.Join(".vorlan-self-replace-T");
  const std::string status = dir_.Join(".vorlan-status-*");
  const std::string elsewhere = paths::Join(paths::Dir(dir_.path()), "staged");
  const Case cases[] = {
      {"relative target", [](FaultyFileSystem&, ReplacementRequest& r) { r.TargetPath = "app"; },
       "replacement target and staged paths must be absolute"},
      {"relative staged", [](FaultyFileSystem&, ReplacementRequest& r) { r.StagedPath = "staged"; },
       "replacement target and staged paths must be absolute"},
      {"staged elsewhere",
       [&](FaultyFileSystem&, ReplacementRequest& r) { r.StagedPath = elsewhere; },
       "replacement staged path must share target directory"},
      {"retry out of bounds",
       [](FaultyFileSystem&, ReplacementRequest& r) { r.RetryDuration = std::chrono::minutes(3); },
       "replacement retry duration is out of bounds"},
      {"target unreadable",
       [this](FaultyFileSystem& f, ReplacementRequest&) { f.Fail(Op::kOpen, 1, target()); },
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
