// The hand-off's helper started for real: the current executable is a
// shell script here, run through its execute bits.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "selfupdate/replacement/handoff.h"
#include "selfupdate/replacement/testing/schedule_test.h"
#include "tests/support/emulation.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"

namespace vorlan::selfupdate {
namespace {

using test_support::MaskToken;
using test_support::ScheduleTest;
using ::testing::ElementsAre;
using vorlan::test_support::AppearsWithinSeconds;
using vorlan::test_support::FileMode;
using vorlan::test_support::IsOk;
using vorlan::test_support::ListDir;
using vorlan::test_support::ReadFile;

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
  if (const std::string why = vorlan::test_support::SpawnIsAPlainFork(); !why.empty()) {
    GTEST_SKIP() << why;
  }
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

}  // namespace
}  // namespace vorlan::selfupdate
