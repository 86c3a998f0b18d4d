#include "selfupdate/replacement.h"

#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "selfupdate/replacement_status.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"

namespace vorlan::selfupdate {
namespace {

using ::testing::ElementsAre;
using vorlan::testing::ErrorIs;
using vorlan::testing::HasValue;
using vorlan::testing::ListDir;
using vorlan::testing::PathExists;
using vorlan::testing::ReadFile;
using vorlan::testing::TempDir;
using vorlan::testing::WriteFile;

using std::chrono::milliseconds;

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

TEST(ParseReplacementArgsTest, ReadsEachKeyOrNamesTheBadArgument) {
  struct Case {
    std::vector<std::string> args;
    std::string want;  // the error; empty for success
  };
  // An argument without "=" is said to need a value before its key is looked at, so "--" and
  // "--help" get that error. "--=x" has a value but an empty key, so it is unknown. In the last
  // case the first argument is good and the error names the second.
  const Case failures[] = {
      {{"--target"}, "replacement argument \"--target\" needs a value"},
      {{"--"}, "replacement argument \"--\" needs a value"},
      {{"target=/a"}, "invalid replacement argument \"target=/a\""},
      {{"-target=/a"}, "invalid replacement argument \"-target=/a\""},
      {{"--mode=fast"}, "unknown replacement argument \"mode\""},
      {{"--=x"}, "unknown replacement argument \"\""},
      {{"--retry=soon"}, "time: invalid duration \"soon\""},
      {{"--target=/a", "--help"}, "replacement argument \"--help\" needs a value"},
  };
  for (const Case& c : failures) {
    EXPECT_THAT(parseReplacementArgs(c.args), ErrorIs(c.want)) << c.args[0];
  }

  const ReplacementRequest full{"/d/app",
                                "/d/staged",
                                "/d/h",
                                "/d/b",
                                "/d/r.json",
                                std::string(kToken),
                                std::chrono::seconds(90)};
  // A round trip: what commandArgs() writes must parse back to an equal request. Its first element
  // is not a "--key=value" argument and is skipped.
  const std::vector<std::string> args = full.commandArgs();
  EXPECT_THAT(parseReplacementArgs(std::span(args).subspan(1)), HasValue(full));

  // The value starts after the first "=", so "a=b" stays whole. A repeated key takes its last
  // value, even an empty one: "--staged=" wipes out "/x". 1.5s becomes 1500 ms, and keys not given
  // keep their defaults.
  const std::vector<std::string> odd = {"--target=a=b", "--staged=/x", "--staged=", "--retry=1.5s"};
  ReplacementRequest want;
  want.TargetPath = "a=b";
  want.RetryDuration = milliseconds(1500);
  EXPECT_THAT(parseReplacementArgs(odd), HasValue(want));
}

TEST(RunReplacementCommandTest, NoArgumentsLeaveTheRequestIncomplete) {
  DiscardWriter discard;
  // An empty list parses without error; it is the check of the finished request that fails, at the
  // target path.
  EXPECT_THAT(RunReplacementCommand(Context::Background(), {}, discard, discard),
              ErrorIs("replacement target path is required"));
}

TEST(ReplacementResultNameTest, WantsAWellFormedToken) {
  const std::string token(kToken);
  EXPECT_TRUE(replacementResultName("/d/.vorlan-self-result-" + token + ".json"));
  EXPECT_TRUE(replacementResultName(".vorlan-self-result-" + token + ".json"));
  // In turn: 31 digits, 33 digits, no token at all, text after ".json", no leading dot, and
  // upper-case hex digits.
  for (const std::string& name : std::vector<std::string>{
           ".vorlan-self-result-" + token.substr(1) + ".json",
           ".vorlan-self-result-" + token + "0.json", ".vorlan-self-result-.json",
           ".vorlan-self-result-" + token + ".json.bak", "vorlan-self-result-" + token + ".json",
           ".vorlan-self-result-0123456789ABCDEF0123456789abcdef.json"}) {
    EXPECT_FALSE(replacementResultName(name)) << name;
  }
}

class FailingWriter final : public Writer {
 public:
  // Fails each write, as a closed output would.
  Status Write(std::string_view) override { return Error("closed"); }
};

// The result file of the token of 32 `c`.
std::string name(char c) { return ".vorlan-self-result-" + std::string(32, c) + ".json"; }

TEST(ConsumeReplacementStatusesTest, ReportsFinishedOperationsOnceInNameOrder) {
  TempDir dir;
  const auto write = [&](const std::string& file, const replacementStatus& status) {
    WriteFile(dir.Join(file), encodeReplacementStatus(status));
  };
  write(name('b'), {"failed", "verify replacement: exit status 1", "other"});
  write(name('a'), {"success", "", "a"});
  write(name('c'), {"scheduled", "", "c"});
  write(name('d'), {"running", "", "d"});
  write(name('e'), {"paused", "", "e"});
  WriteFile(dir.Join(name('f')), "{\"status\":\"success\"");
  write(".vorlan-self-result-" + std::string(31, '0') + ".json", {"success", "", "0"});
  vorlan::testing::MakeDirectory(dir.Join(name('1')));
  WriteFile(dir.Join("app"), "");

  StringWriter out;
  ConsumeReplacementStatuses(dir.Join("app"), out);
  EXPECT_EQ(out.str(),
            "vorlan self-update completed\n"
            "vorlan self-update failed: verify replacement: exit status 1\n");
  EXPECT_THAT(ListDir(dir.path()),
              ElementsAre(".vorlan-self-result-" + std::string(31, '0') + ".json", name('1'),
                          name('c'), name('d'), name('e'), name('f'), "app"));
  out.clear();
  ConsumeReplacementStatuses(dir.Join("app"), out);
  EXPECT_EQ(out.str(), "");

  // A report the user did not get stays for the next run.
  write(name('a'), {"success", "", "a"});
  FailingWriter closed;
  ConsumeReplacementStatuses(dir.Join("app"), closed);
  EXPECT_TRUE(PathExists(dir.Join(name('a'))));

  ConsumeReplacementStatuses(dir.Join("missing/app"), out);
  EXPECT_EQ(out.str(), "");
}

// A planted file is read no further than a status can go, and its text
// cannot steer the terminal.
TEST(ConsumeReplacementStatusesTest, ReadsABoundedFileAndPrintsItsTextOnly) {
  TempDir dir;
  std::string padded = encodeReplacementStatus({"success", "", "a"});
  padded.resize(kMaxStatusBytes, ' ');
  WriteFile(dir.Join(name('a')), padded);
  padded.push_back(' ');
  WriteFile(dir.Join(name('b')), padded);
  WriteFile(dir.Join(name('c')),
            encodeReplacementStatus({"failed", "\x1b]0;owned\x07\x1b[2Jgone\n", "c"}));
  WriteFile(dir.Join("app"), "");

  StringWriter out;
  ConsumeReplacementStatuses(dir.Join("app"), out);
  EXPECT_EQ(out.str(),
            "vorlan self-update completed\n"
            "vorlan self-update failed: \\x1b]0;owned\\a\\x1b[2Jgone\\n\n");
  EXPECT_THAT(ListDir(dir.path()), ElementsAre(name('b'), "app"));
}

}  // namespace
}  // namespace vorlan::selfupdate
