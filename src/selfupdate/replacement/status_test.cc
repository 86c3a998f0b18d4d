/*
 * Pins down the status file's text and the way it reaches the disk. The first tests compare exact
 * encoded lines and decode both odd and broken input. The write tests use a real temporary
 * directory, with a file system that fails one chosen operation where an error is wanted, and
 * check that the earlier file survives.
 */
#include "selfupdate/replacement/status.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "os/testing/faulty_file_system.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_names.h"

namespace vorlan::selfupdate {

// Must stay in the namespace of ReplacementStatus: GoogleTest finds it by argument-dependent
// lookup, which would not see it in the unnamed namespace below.
void PrintTo(const ReplacementStatus& status, std::ostream* os) {
  *os << "{" << status.State << ", " << status.ErrorMessage << ", " << status.OperationToken << "}";
}

namespace {

using os::test_support::FaultyFileSystem;
using os::test_support::Op;
using ::testing::ElementsAre;
using vorlan::test_support::ErrorIs;
using vorlan::test_support::FileMode;
using vorlan::test_support::HasValue;
using vorlan::test_support::IsOk;
using vorlan::test_support::ListDir;
using vorlan::test_support::ReadFile;
using vorlan::test_support::TempDir;
using vorlan::test_support::WriteFile;

TEST(ReplacementStatusTest, EncodesOneCompactLineWithoutAnEmptyError) {
  EXPECT_EQ(encodeReplacementStatus({"scheduled", "", "ab"}),
            "{\"status\":\"scheduled\",\"operation_token\":\"ab\"}\n");
  EXPECT_EQ(encodeReplacementStatus({"failed", "verify \"x\": <exit 1>", "ab"}),
            "{\"status\":\"failed\",\"error\":\"verify \\\"x\\\": \\u003cexit 1\\u003e\","
            "\"operation_token\":\"ab\"}\n");
}

// Unknown members are skipped whatever their value, and null counts as an absent member or an
// empty status.
TEST(ReplacementStatusTest, DecodesTheKnownMembersOnly) {
  struct Case {
    std::string text;
    ReplacementStatus want;
  };
  const Case cases[] = {
      {"{\"status\":\"failed\",\"error\":\"e\",\"operation_token\":\"t\"}\n", {"failed", "e", "t"}},
      {"{\"status\":\"success\",\"extra\":[1,{}],\"operation_token\":\"t\"}", {"success", "", "t"}},
      // Member names match without regard to case, and the last one wins.
      {"{\"STATUS\":\"running\",\"Status\":\"success\"}", {"success", "", ""}},
      {"{\"status\":null,\"error\":\"e\"}", {"", "e", ""}},
      {"null", {}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(decodeReplacementStatus(c.text), HasValue(c.want)) << c.text;
  }
  EXPECT_THAT(decodeReplacementStatus("[\"success\"]"),
              ErrorIs("replacement status is array, not an object"));
  // A known member of the wrong type is an error, unlike null.
  EXPECT_THAT(decodeReplacementStatus("{\"status\":true}"),
              ErrorIs("replacement status status is not a string"));
  // The first object fills offsets 0 to 19 and the space is at 20, so the second brace is at 21.
  EXPECT_THAT(decodeReplacementStatus("{\"status\":\"success\"} {}"),
              ErrorIs("invalid character \"{\" at offset 21"));
}

// The temporary file's random part, as "*".
std::string MaskTemp(const Status& status) {
  // The cases expect error texts, so a write that wrongly succeeds shows up as "success" in the
  // mismatch.
  if (status) return "success";
  return vorlan::test_support::MaskTempNames(status.error().Message(), ".vorlan-status-");
}

TEST(WriteReplacementStatusTest, ReplacesTheFileWhole) {
  TempDir dir;
  const std::string path = dir.Join("result.json");
  ASSERT_THAT(writeReplacementStatus(os::HostFileSystem(), path, {"running", "", "t"}), IsOk());
  EXPECT_EQ(ReadFile(path), "{\"status\":\"running\",\"operation_token\":\"t\"}\n");
  EXPECT_EQ(FileMode(path), vorlan::test_support::ShownFileMode(0600));
  ASSERT_THAT(writeReplacementStatus(os::HostFileSystem(), path, {"failed", "why", "t"}), IsOk());
  EXPECT_EQ(ReadFile(path),
            "{\"status\":\"failed\",\"error\":\"why\",\"operation_token\":\"t\"}\n");
  // Both writes went through temporary files in this directory, and neither is left.
  EXPECT_THAT(ListDir(dir.path()), ElementsAre("result.json"));
}

// The cases follow the order of a write: create, write, sync, close, rename. The rename comes
// last, so a failure at one of these steps leaves the old content readable.
TEST(WriteReplacementStatusTest, AFailedWriteLeavesThePreviousFileAndNoTemporary) {
  TempDir dir;
  const std::string path = dir.Join("result.json");
  const std::string temp = dir.Join(".vorlan-status-*");
  struct Case {
    Op op;
    std::string want;
  };
  const Case cases[] = {
      {Op::kCreateTemp, "open " + temp + ": input/output error"},
      {Op::kWrite, "write " + temp + ": no space left on device"},
      {Op::kSync, "sync " + temp + ": input/output error"},
      {Op::kClose, "close " + temp + ": input/output error"},
      {Op::kRename, "rename " + temp + " " + path + ": input/output error"},
  };
  for (const Case& c : cases) {
    WriteFile(path, "previous");
    // A new instance per case keeps an earlier case's fault from firing again.
    FaultyFileSystem files;
    files.Fail(c.op);
    EXPECT_EQ(MaskTemp(writeReplacementStatus(files, path, {"success", "", "t"})), c.want);
    EXPECT_EQ(ReadFile(path), "previous");
    EXPECT_THAT(ListDir(dir.path()), ElementsAre("result.json"));
  }
}

}  // namespace
}  // namespace vorlan::selfupdate
