#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "os/file_system.h"
#include "os/host.h"
#include "os/testing/windows_command_lines.h"
#include "os/windows/host_internal.h"
#include "os/windows/wide.h"
#include "tests/support/matchers.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vorlan::os {
namespace {

using ::vorlan::test_support::HasValue;
using ::vorlan::test_support::ScopedEnv;
using ::vorlan::test_support::TempDir;

// The arguments the system's own splitter reads from `line`, in UTF-8.
std::vector<std::string> SystemArguments(const std::wstring& line) {
  int count = 0;
  // The array and its strings come in one block, so the single LocalFree below releases both,
  // after the strings have been narrowed into args.
  wchar_t** argv = ::CommandLineToArgvW(line.c_str(), &count);
  EXPECT_NE(argv, nullptr);
  std::vector<std::string> args;
  // EXPECT_NE does not end the function, so the loop tests for null itself; a failed split yields
  // an empty list.
  for (int i = 0; argv != nullptr && i < count; ++i) args.push_back(windows::Narrow(argv[i]));
  ::LocalFree(argv);
  return args;
}

TEST(ProgramArgumentsTest, SplitsTheCommandLineAsTheSystemDoes) {
  std::vector<std::wstring> lines;
  for (const test_support::WindowsCommandLine& c : test_support::WindowsCommandLines()) {
    lines.push_back(windows::Widen(c.Line));
  }
  for (const std::string& text : test_support::EveryShortText(6))
    lines.push_back(windows::Widen(text));
  // Halves of a surrogate pair that meet once a quote has come out.
  lines.insert(lines.end(), {L"p \xD800\"\xDC00", L"\"\xD800\"\xDC00 \xDC00", L"p \xD800 \xDC00"});
  for (const std::wstring& line : lines) {
    EXPECT_EQ(windows::ArgumentsOfCommandLine(line), SystemArguments(line))
        << windows::Narrow(line);
  }
}

TEST(ProgramArgumentsTest, ReadsTheProcesssOwnCommandLine) {
  // ProgramArguments ignores its parameters and reads GetCommandLineW, so 0 and nullptr will do.
  EXPECT_EQ(ProgramArguments(0, nullptr), SystemArguments(::GetCommandLineW()));
}

TEST(GetEnvTest, ReadsValuesOfAnyLengthAsUtf8) {
  // GrowingCall starts with 260 characters; the system asks for 3001 with the terminator, and the
  // second call returns 3000, which fits.
  const std::string long_value(3000, 'x');
  struct Case {
    std::optional<std::string> value;
    std::string read;
  };
  // Empty and unset read alike, because the call's length is 0 for both.
  const Case cases[] = {
      {"plain", "plain"},
      {"中文 é", "中文 é"},
      {long_value, long_value},  // longer than the first buffer
      {"", ""},
      {std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const ScopedEnv env("VORLAN_HOST_TEST_VALUE", c.value);
    EXPECT_EQ(GetEnv("VORLAN_HOST_TEST_VALUE"), c.read) << c.read.substr(0, 20);
  }
}

TEST(HomeDirectoryTest, TakesTheProfileFolderElseTheHomeDriveAndPath) {
  struct Case {
    std::optional<std::string> profile, drive, path;
    std::string home;
  };
  // An empty profile counts as unset, and the fallback needs both drive and path: one alone gives
  // an empty home, not half a path.
  const Case cases[] = {
      {R"(C:\Users\ann)", "D:", R"(\homes\ann)", R"(C:\Users\ann)"},
      {"", "D:", R"(\homes\ann)", R"(D:\homes\ann)"},
      {std::nullopt, "D:", R"(\homes\ann)", R"(D:\homes\ann)"},
      {std::nullopt, "D:", std::nullopt, ""},
      {std::nullopt, std::nullopt, R"(\homes\ann)", ""},
  };
  for (const Case& c : cases) {
    const ScopedEnv profile("USERPROFILE", c.profile);
    const ScopedEnv drive("HOMEDRIVE", c.drive);
    const ScopedEnv path("HOMEPATH", c.path);
    EXPECT_EQ(HomeDirectory(), c.home) << c.profile.value_or("(unset)");
  }
}

TEST(ExecutablePathTest, NamesTheRunningProgramsFile) {
  const std::string path = ExecutablePath();
  EXPECT_TRUE(paths::IsAbs(path)) << path;
  EXPECT_TRUE(path.ends_with(".exe")) << path;
  Result<FileInfo> info = HostFileSystem().Stat(path);
  ASSERT_TRUE(info) << path;
  EXPECT_EQ(info->Type, FileType::kRegular);
  EXPECT_EQ(OperatingSystem(), "windows");
}

// The working directory is this test's own while it runs.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& dir) {
    std::wstring previous(32768, L'\0');
    // The call returns the length without the terminator, so the resize trims the buffer to the
    // path itself.
    previous.resize(::GetCurrentDirectoryW(static_cast<DWORD>(previous.size()), previous.data()));
    previous_ = previous;
    ::SetCurrentDirectoryW(windows::Widen(dir).c_str());
  }
  ~WorkingDirectory() { ::SetCurrentDirectoryW(previous_.c_str()); }
  // A copy would restore the previous directory a second time, at the end of its own life.
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::wstring previous_;
};

TEST(AbsolutePathTest, ResolvesAgainstTheWorkingDirectoryAndCleans) {
  TempDir dir;
  // Declared after dir and so destroyed before it: Windows does not remove a directory that is
  // still a process's working directory.
  const WorkingDirectory in(dir.path());
  const std::string drive = dir.path().substr(0, 2);  // "C:"
  struct Case {
    std::string path, absolute;
  };
  // The files need not exist, as GetFullPathNameW works on the text. In the third case the first
  // ".." cancels "a" and the second climbs to the parent of the working directory.
  const Case cases[] = {
      {"a", dir.Join("a")},
      {"a/b//c/", dir.Join(R"(a\b\c)")},
      {R"(a\..\..)", paths::Dir(dir.path())},
      {"", dir.path()},
      {".", dir.path()},
      {R"(\top\x)", drive + R"(\top\x)"},                        // the working drive's root
      {drive + "rel", dir.Join("rel")},                          // the drive's working directory
      {R"(C:\a\..\b\.\c)", R"(C:\b\c)"},                         // absolute: cleaned only
      {R"(\\server\share\x\..\y)", R"(\\server\share\y)"},       // a share
      {std::string(300, 'n'), dir.Join(std::string(300, 'n'))},  // past MAX_PATH
  };
  for (const Case& c : cases) {
    EXPECT_THAT(AbsolutePath(c.path), HasValue(c.absolute)) << c.path;
  }
}

}  // namespace
}  // namespace vorlan::os
