// The command line of the real binary: help, version and argument errors,
// with their streams and exit statuses.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace vorlan::test_support {
namespace {

// Has to change with the help text: the test compares just its beginning, its end and this count
// of line breaks.
constexpr int kHelpLines = 19;

// A sandbox HOME, so that nothing can reach the real one.
ProcessResult RunVorlan(const TempDir& home, std::vector<std::string> args) {
  // PATH names one directory that is never created, so neither node nor codex can be found.
  // Several expected messages below rest on that.
  return RunProcess(VORLAN_EXECUTABLE,
                    {.Args = std::move(args),
                     .Env = {"HOME=" + home.path(), "CODEX_HOME=" + home.Join(".codex"),
                             "SHELL=/bin/bash", "PATH=" + home.Join("bin")},
                     .WorkingDirectory = home.path()});
}

// Counts line breaks, so a last line without one is left out: "a\nb" gives 1.
int CountLines(const std::string& text) {
  int lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

TEST(CliTest, AnswersHelpAndVersionOnStandardOutput) {
  TempDir home;
  // A help flag wins over the command in front of it, even where the subcommand "x" does not
  // exist. The first element spells out its type because the compiler cannot deduce one from the
  // bare braces that follow.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                               {"help"},
                                               {"doctor", "-h"},
                                               {"plugin", "x", "--help"}}) {
    const ProcessResult result = RunVorlan(home, args);
    EXPECT_EQ(result.ExitStatus, 0) << args[0];
    EXPECT_TRUE(result.Out.starts_with("vorlan - Codex-only Mirap installer\nUsage:\n"))
        << result.Out;
    EXPECT_TRUE(result.Out.ends_with(
        "Running vorlan without arguments opens the interactive installer, including model "
        "and plugin management.\n"));
    EXPECT_EQ(CountLines(result.Out), kHelpLines);
    EXPECT_EQ(result.Err, "");
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"version"}, {"-v"}, {"--version"}}) {
    const ProcessResult result = RunVorlan(home, args);
    EXPECT_EQ(result.ExitStatus, 0) << args[0];
    EXPECT_EQ(result.Out, "vorlan v0.2.0\n");
    EXPECT_EQ(result.Err, "");
  }
  // Nothing was written into the sandbox.
  EXPECT_TRUE(ListDir(home.path()).empty());
}

// Every command pays for what start-up maps; the HTTPS and crypto
// libraries wait until a command needs them.
TEST(CliTest, AnswersWithoutLoadingTheHttpsOrCryptoLibraries) {
  TempDir home;
  for (const char* command : {"version", "--help"}) {
    // LD_DEBUG=files makes the dynamic loader write its trace to standard error, which is why that
    // stream is not expected to be empty here.
    const ProcessResult result =
        RunProcess(VORLAN_EXECUTABLE,
                   {.Args = {command},
                    .Env = {"HOME=" + home.path(), "LD_DEBUG=files", "PATH=" + home.Join("bin")}});
    ASSERT_EQ(result.ExitStatus, 0) << command;
    // The loader's trace shows every object it maps.
    ASSERT_NE(result.Err.find("file=libc.so.6"), std::string::npos) << result.Err;
    // Finding libc first shows that the trace was really written; with an empty stream these
    // searches would succeed without proving anything.
    for (const char* library : {"libcurl", "libcrypto", "libssl"}) {
      EXPECT_EQ(result.Err.find(library), std::string::npos) << command << ": " << library;
    }
  }
}

TEST(CliTest, PrintsAnErrorLineAndExitsWithOne) {
  TempDir home;
  // The expected text is the whole error stream, and it also labels a failing case.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Arguments are checked before tools are looked for: "plugin list --available" is refused for
  // its flags, while plain "plugin list" gets as far as the absent codex. Valid UTF-8 is printed
  // as it is and the control byte after it is escaped. After __self-replace, --help is read as an
  // argument lacking its value, not as a request for help.
  const Case cases[] = {
      {{"frobnicate"}, "unknown command \"frobnicate\"\n"},
      {{"version", "x"}, "unknown argument \"x\"\n"},
      {{"--model"}, "flag needs an argument: --model\n"},
      {{"restore", "--latest", "--latest"}, "unknown argument \"--latest\" for restore\n"},
      {{"plugin", "list", "--available"}, "--available requires --json\n"},
      {{"\xE4\xB8\xAD\x01"}, "unknown command \"\xE4\xB8\xAD\\x01\"\n"},
      {{"plugin", "list"}, "codex CLI is not installed; run vorlan install first\n"},
      {{"update"},
       "node executable is required: exec: \"node\": executable file not found in $PATH\n"},
      {{"__self-replace", "--help"}, "replacement argument \"--help\" needs a value\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = RunVorlan(home, c.args);
    EXPECT_EQ(result.ExitStatus, 1) << c.err;
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, c.err);
  }
  // A command that is refused must leave no directory or file behind either.
  EXPECT_TRUE(ListDir(home.path()).empty());
}

TEST(CliTest, AReportShownByTheWorkflowIsNotRepeated) {
  TempDir home;
  // No node on the search path: the doctor reports the failure itself.
  const ProcessResult result = RunVorlan(home, {"doctor"});
  // The failure shows in the status alone; an error line on top of the report would tell the user
  // the same thing twice.
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_NE(result.Out, "");
  EXPECT_EQ(result.Err, "");
}

}  // namespace
}  // namespace vorlan::test_support
