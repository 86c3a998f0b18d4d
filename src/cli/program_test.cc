// The program as built, run as a user runs it: what it prints is the front
// end's text byte for byte, whatever the host does to a program's output
// and arguments. The end-to-end tests check the Linux program further.
#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/context.h"
#include "base/io.h"
#include "cli/help.h"
#include "os/process.h"
#include "tests/support/matchers.h"

namespace vorlan::cli {
namespace {

using vorlan::test_support::ErrorIs;
using vorlan::test_support::IsOk;

struct Ran {
  Status status;
  std::string out;
  std::string err;
};

Ran RunProgram(const std::vector<std::string>& args) {
  StringReader in("");
  StringWriter out;
  StringWriter err;
  Status status =
      os::NewOsExecutor()->Run(Context::Background(), VORLAN_PROGRAM, args, in, out, err);
  return {std::move(status), out.str(), err.str()};
}

TEST(ProgramTest, HelpAndVersionAreTheFrontEndsText) {
  StringWriter help;
  ASSERT_THAT(printHelp(help), IsOk());
  EXPECT_EQ(std::count(help.str().begin(), help.str().end(), '\n'), 19);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"help"}, {"-h"}, {"doctor", "--help"}}) {
    const Ran ran = RunProgram(args);
    EXPECT_THAT(ran.status, IsOk()) << args[0];
    EXPECT_EQ(ran.out, help.str()) << args[0];
    EXPECT_EQ(ran.err, "") << args[0];
  }
  for (const char* flag : {"version", "--version", "-v"}) {
    const Ran ran = RunProgram({flag});
    EXPECT_THAT(ran.status, IsOk()) << flag;
    EXPECT_EQ(ran.out, "vorlan " VORLAN_PROGRAM_VERSION "\n") << flag;
    EXPECT_EQ(ran.err, "") << flag;
  }
}

TEST(ProgramTest, AWrongCommandLineIsOneErrorLineAndStatusOne) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"frobnicate"}, "unknown command \"frobnicate\"\n"},
      {{"version", "x"}, "unknown argument \"x\"\n"},
      // Arguments arrive as UTF-8 whatever code page the system would use.
      {{"\xE4\xB8\xAD\x01"}, "unknown command \"\xE4\xB8\xAD\\x01\"\n"},
      // One argument, its spaces and quotes included.
      {{"a \"b\\\" c\\"}, "unknown command \"a \\\"b\\\\\\\" c\\\\\"\n"},
  };
  for (const Case& c : cases) {
    const Ran ran = RunProgram(c.args);
    EXPECT_THAT(ran.status, ErrorIs("exit status 1")) << c.err;
    EXPECT_EQ(ran.out, "") << c.err;
    EXPECT_EQ(ran.err, c.err);
  }
}

}  // namespace
}  // namespace vorlan::cli
