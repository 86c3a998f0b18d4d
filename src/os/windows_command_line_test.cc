/*
 * Checks the splitter and the joiner of Windows command lines. Tables of lines with known
 * arguments pin the splitter first; the joiner's tests then lean on it, splitting each joined line
 * again and comparing with the list that went in. Reading back alone would also pass a joiner that
 * quoted everything, so a last table fixes the exact text.
 */
#include "os/windows_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/testing/windows_command_lines.h"

namespace vorlan::os {
namespace {

TEST(SplitWindowsCommandLineTest, ReadsArgumentsAsCommandLineToArgvW) {
  for (const test_support::WindowsCommandLine& c : test_support::WindowsCommandLines()) {
    EXPECT_EQ(SplitWindowsCommandLine(std::string_view(c.Line)), c.Args) << c.Line;
  }
}

TEST(SplitWindowsCommandLineTest, SplitsWideLinesAlike) {
  // In z\\" the two backslashes before the quote halve to one, and the quote opens a run that the
  // end of the line cuts short, which leaves z\.
  EXPECT_EQ(SplitWindowsCommandLine(std::wstring_view(LR"("C:\a b\p.exe" "x \"y\"" z\\")")),
            (std::vector<std::wstring>{LR"(C:\a b\p.exe)", LR"(x "y")", LR"(z\)"}));
}

TEST(JoinWindowsArgumentsTest, ArgumentsReadBackAsWritten) {
  const std::vector<std::vector<std::string>> lists = {
      {"p"},
      {""},
      {R"(C:\Program Files\v.exe)", "--flag=a b", ""},
      {"p", R"(a\)", R"(a b\)", R"(a b\\)", R"(\\server\share)"},
      {"p", R"(")", R"(\")", R"(a\\"b)", R"("a b")", R"("""")", R"(a""b)"},
      {"p", "\t", " ", "é 中文", "%PATH%", "a&b|c"},
  };
  for (const std::vector<std::string>& args : lists) {
    const std::string line = JoinWindowsArguments(args);
    EXPECT_EQ(SplitWindowsCommandLine(std::string_view(line)), args) << line;
  }
  // Every short argument, between two others so that its ends show.
  for (const std::string& arg : test_support::EveryShortText(6)) {
    const std::vector<std::string> args = {"p", arg, "z"};
    const std::string line = JoinWindowsArguments(args);
    ASSERT_EQ(SplitWindowsCommandLine(std::string_view(line)), args) << line;
  }
}

TEST(JoinWindowsArgumentsTest, QuotesOnlyWhatNeedsIt) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"p", "plain", R"(C:\dir\)"}, R"(p plain C:\dir\)"},
      {{"p", "", "a b", R"(a b\)"}, R"(p "" "a b" "a b\\")"},
      {{"p", R"(say "hi")", R"(a\"b)"}, R"(p "say \"hi\"" a\\\"b)"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinWindowsArguments(c.args), c.line);
}

}  // namespace
}  // namespace vorlan::os
