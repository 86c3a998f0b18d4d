/*
 * Exercises the clean-up after killed updates on real files in a temporary directory, with
 * modification times set back to make them look old. One test runs removeAbandonedFiles over a mix
 * of names, owners, ages and types and compares what is left. The other runs
 * ConsumeReplacementStatuses twice over the same directory, because the second run depends on what
 * the first one deleted.
 */
#include "selfupdate/leftovers.h"

#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/clock.h"
#include "os/testing/faulty_file_system.h"
#include "selfupdate/replacement.h"
#include "selfupdate/replacement_status.h"
#include "tests/support/temp_dir.h"

namespace vorlan::selfupdate {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using vorlan::testing::ListDir;
using vorlan::testing::SetModified;
using vorlan::testing::TempDir;
using vorlan::testing::WriteFile;

const std::string kToken(32, 'a');

// Only what a killed update of ours left goes: its staged download and its
// helper copy, when they are the user's regular files and old.
TEST(RemoveAbandonedFilesTest, TakesOnlyOldDownloadsAndHelpersOfTheUser) {
  TempDir dir;
  const std::chrono::sys_seconds now = Now().instant;
  // Eleven minutes old, one past kAbandonedAge, so age never spares a file made here; its name or
  // its owner must.
  const auto old = [&](const std::string& name) {
    WriteFile(dir.Join(name), "left");
    SetModified(dir.Join(name), now - kAbandonedAge - std::chrono::minutes(1));
  };
  old(".vorlan-update-Ab12cd");
  old(".vorlan-self-replace-" + kToken);
  old(".vorlan-update-Zz99zz");  // another user's, below
  // Eight characters follow the prefix, where the names that count as staged downloads have six.
  old(".vorlan-update-toolong1");
  // This token is one character short, 31 instead of 32.
  old(".vorlan-self-replace-" + kToken.substr(1));
  old(".vorlan-self-backup-" + kToken);
  old(".vorlan-self-result-" + kToken + ".json");
  old("vorlan");
  WriteFile(dir.Join(".vorlan-update-Fresh1"), "downloading");
  vorlan::testing::MakeDirectory(dir.Join(".vorlan-update-Dir123"));
  // An hour is well past the limit, so only being a directory keeps this entry.
  SetModified(dir.Join(".vorlan-update-Dir123"), now - std::chrono::hours(1));

  os::testing::FaultyFileSystem files;
  // The file is really the test user's; the fake file system reports another owner for it, which
  // is all that keeps it.
  files.ReportOwner("Zz99zz", false, false);
  const std::vector<std::string> names = ListDir(dir.path());
  removeAbandonedFiles(files, dir.path(), names, now);
  EXPECT_THAT(ListDir(dir.path()),
              UnorderedElementsAre(".vorlan-update-Zz99zz", ".vorlan-update-toolong1",
                                   ".vorlan-self-replace-" + kToken.substr(1),
                                   ".vorlan-self-backup-" + kToken,
                                   ".vorlan-self-result-" + kToken + ".json", "vorlan",
                                   ".vorlan-update-Fresh1", ".vorlan-update-Dir123"));
}

// A helper that was killed, or never ran, leaves "scheduled" or "running";
// once no live run can own it, the next start says it failed, once.
TEST(ConsumeReplacementStatusesTest, ReportsAnAbandonedUnfinishedUpdateOnceAsFailed) {
  TempDir dir;
  const std::chrono::sys_seconds now = Now().instant;
  const auto result = [&](char c, std::string_view status, bool old) {
    const std::string name = ".vorlan-self-result-" + std::string(32, c) + ".json";
    WriteFile(dir.Join(name), encodeReplacementStatus({std::string(status), "", ""}));
    if (old) SetModified(dir.Join(name), now - kAbandonedAge - std::chrono::minutes(1));
    return name;
  };
  result('a', "scheduled", true);
  result('b', "running", true);
  // Too recent to be called abandoned: a live helper could still own it, so it must stay
  // unreported.
  const std::string live = result('c', "running", false);
  const std::string unknown = result('d', "paused", true);
  WriteFile(dir.Join("vorlan"), "");

  StringWriter out;
  ConsumeReplacementStatuses(dir.Join("vorlan"), out);
  const std::string interrupted =
      "vorlan self-update failed: it was interrupted before it finished\n";
  // One line each for the "scheduled" and the "running" file; the lines are equal, so their order
  // does not matter.
  EXPECT_EQ(out.str(), interrupted + interrupted);
  EXPECT_THAT(ListDir(dir.path()), ElementsAre(live, unknown, "vorlan"));
  out.clear();
  ConsumeReplacementStatuses(dir.Join("vorlan"), out);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace vorlan::selfupdate
