#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "os/host.h"
#include "os/native_error.h"
#include "os/os_file.h"
#include "os/process.h"
#include "os/windows/process_internal.h"
#include "os/windows/wide.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"

namespace vorlan::os {
namespace {

using ::vorlan::test_support::AppearsWithinSeconds;
using ::vorlan::test_support::ErrorIs;
using ::vorlan::test_support::GoneWithinSeconds;
using ::vorlan::test_support::HasValue;
using ::vorlan::test_support::IsOk;
using ::vorlan::test_support::PathExists;
using windows::Narrow;
using windows::Widen;

// The test binary is also the child program of these tests: started with
// kProbe first, it does the job its second argument names and exits before
// any test runs.
constexpr std::string_view kProbe = "--vorlan-process-probe";

// The path children are started from. In a copied binary it is the copy's own path, which is what
// lets a probe ask for its own removal.
std::string Self() { return os::ExecutablePath(); }

// Writes straight to the handle with no buffer of its own, so text sent to the two streams by
// turns leaves in that order. A write may take part of the text, hence the loop; a failed one,
// such as to a pipe nobody reads, drops the rest quietly.
void Put(DWORD stream, std::string_view text) {
  const HANDLE handle = ::GetStdHandle(stream);
  while (!text.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
      return;
    }
    text.remove_prefix(written);
  }
}

// End of input shows in two ways: a read of zero bytes from a file or the null device, and a
// failed read from a pipe whose writing end is closed. Both end the loop, so an error and an empty
// input look alike to the caller.
std::string ReadAllInput() {
  std::string input;
  char buffer[65536];
  DWORD count = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &count, nullptr) &&
         count != 0) {
    input.append(buffer, count);
  }
  return input;
}

// Replaces what the file held. Share mode 0 keeps others from opening it during the write, and the
// handle is closed before returning, so a caller may read, delete or run the file at once.
void WriteWhole(const std::string& path, std::string_view content) {
  const HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  ::CloseHandle(file);
}

// Written beside `path` and renamed into place, so that whoever waits for
// `path` reads it whole.
void Publish(const std::string& path, std::string_view content) {
  WriteWhole(path + ".part", content);
  ::MoveFileExW(Widen(path + ".part").c_str(), Widen(path).c_str(), MOVEFILE_REPLACE_EXISTING);
}

// Makes boundaries and empty arguments visible: {"a b", ""} becomes "[a b][]". Tests build the
// expected text with it too, so both sides share one form.
std::string Bracketed(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "[" + arg + "]";
  return text;
}

int Probe(const std::string& mode, const std::vector<std::string>& args) {
  if (mode == "args") {
    Put(STD_OUTPUT_HANDLE, Bracketed(args));
  } else if (mode == "record") {
    WriteWhole(args.at(0), Bracketed({args.begin() + 1, args.end()}));
  } else if (mode == "stdin") {
    Put(STD_OUTPUT_HANDLE, ReadAllInput().empty() ? "none" : "got");
  } else if (mode == "interleave") {
    Put(STD_OUTPUT_HANDLE, "one\n");
    Put(STD_ERROR_HANDLE, "two\n");
    Put(STD_OUTPUT_HANDLE, "three\n");
    Put(STD_ERROR_HANDLE, "four\n");
  } else if (mode == "exit") {
    Put(STD_OUTPUT_HANDLE, "partial");
    return static_cast<int>(std::stoul(args.at(0)));
  } else if (mode == "sleep") {
    Publish(args.at(0), std::to_string(::GetCurrentProcessId()));
    ::Sleep(60000);
  } else if (mode == "echo") {
    const std::string input = ReadAllInput();
    for (const std::string_view line : text::SplitLines(input)) {
      if (line.empty()) continue;
      Put(STD_OUTPUT_HANDLE, "out:" + std::string(line) + "\n");
      Put(STD_ERROR_HANDLE, "err:" + std::string(line) + "\n");
    }
  } else if (mode == "copy") {
    Put(STD_OUTPUT_HANDLE, ReadAllInput());
  } else if (mode == "touch") {
    WriteWhole(args.at(0), "");
  } else if (mode == "handle") {
    DWORD flags = 0;
    const auto handle = reinterpret_cast<HANDLE>(std::stoull(args.at(0)));
    Put(STD_OUTPUT_HANDLE, ::GetHandleInformation(handle, &flags) ? "leaked" : "closed");
  } else if (mode == "where") {
    Put(STD_OUTPUT_HANDLE,
        ::GetFileType(::GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_DISK ? "file\n" : "other\n");
  } else if (mode == "detached") {
    // Waits for the test's go, then tells what it got.
    AppearsWithinSeconds(args.at(0), 10);
    const bool null_input = ::GetFileType(::GetStdHandle(STD_INPUT_HANDLE)) == FILE_TYPE_CHAR;
    Put(STD_OUTPUT_HANDLE, "to out");
    Put(STD_ERROR_HANDLE, "to err");
    Publish(args.at(1), Bracketed({args.begin() + 2, args.end()}) + "\n" +
                            (null_input ? "null input" : "other input"));
  } else if (mode == "wait-for-sleeper") {
    // Waits for a probe that sleeps, as the helper waits for the executable
    // it checks.
    StringReader in("");
    StringWriter out;
    std::ignore = NewOsExecutor()->Run(Context::Background(), Self(),
                                       {std::string(kProbe), "sleep", args.at(0)}, in, out, out);
  } else if (mode == "remove-self") {
    if (auto arranged = RemoveAfterExit(Self()); !arranged) {
      Put(STD_OUTPUT_HANDLE, arranged.error().Message());
      return 2;
    }
  } else if (mode == "start-detached") {
    // Starts a detached probe and leaves at once, with its id as output.
    const HANDLE out_file = ::CreateFileW(Widen(args.at(2)).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    OsFile out(reinterpret_cast<OsFile::NativeHandle>(out_file), OsFile::Ownership::kOwned);
    StringWriter err;
    auto started = StartDetached(
        Context::Background(), Self(),
        {std::string(kProbe), "detached", args.at(0), args.at(1), "--target=C:\\a b", ""}, out,
        err);
    if (!started) return 2;
    Put(STD_OUTPUT_HANDLE, std::to_string(*started));
  } else {
    return 125;
  }
  return 0;
}

// Reads the command line itself, as main has not run yet. A probe needs at least three entries:
// the program, the marker and the mode; with fewer, or another second entry, the test run goes on
// as usual. ExitProcess does not return, so the probe path needs no return value.
bool RunAsProbeWhenAsked() {
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (argv == nullptr || count < 3 || Narrow(argv[1]) != kProbe) return false;
  std::vector<std::string> args;
  for (int i = 3; i < count; ++i) args.push_back(Narrow(argv[i]));
  ::ExitProcess(static_cast<UINT>(Probe(Narrow(argv[2]), args)));
}

// Exists for its initializer, which runs during static initialization and so before googletest
// sees the arguments; its value is not read. It has to stay at namespace scope: inside a function
// it would run too late or not at all.
[[maybe_unused]] const bool kRanAsProbe = RunAsProbeWhenAsked();

// The probe's own arguments before those of a test.
std::vector<std::string> ProbeArgs(std::string_view mode, std::vector<std::string> args = {}) {
  // The marker has to come first, since the child looks for it in the second entry of its command
  // line and for the mode right after it.
  args.insert(args.begin(), {std::string(kProbe), std::string(mode)});
  return args;
}

// A fresh directory under the temporary folder, removed when it goes.
class TempDir {
 public:
  // The process id keeps apart test binaries running at once, and the counter keeps apart
  // directories of one process: in process 1234 the first two names end in 1234-1 and 1234-2. What
  // an earlier process with the same id left there is removed first, because CreateDirectoryW
  // fails on a directory that exists.
  TempDir() {
    static std::atomic<int> made{0};
    wchar_t base[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
    path_ = paths::Join(
        Narrow({base, length}),
        "vorlan-process-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++made),
        paths::Style::kWindows);
    std::error_code ignored;
    std::filesystem::remove_all(Widen(path_), ignored);
    EXPECT_TRUE(::CreateDirectoryW(Widen(path_).c_str(), nullptr)) << path_;
  }
  // The error_code form does not throw on a failed removal, which would end the program from a
  // destructor; a file still in use simply stays behind.
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(Widen(path_), ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string Join(std::string_view name) const {
    return paths::Join(path_, name, paths::Style::kWindows);
  }

 private:
  std::string path_;
};

// Shares the file for reading alone, so opening fails while someone still has it open for writing;
// writers must have closed it. A failed open marks the test as failed and yields "", as the reads
// then fail too.
std::string ReadWhole(const std::string& path) {
  const HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << "read " << path;
  std::string content;
  char buffer[4096];
  DWORD count = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &count, nullptr) && count != 0) {
    content.append(buffer, count);
  }
  ::CloseHandle(file);
  return content;
}

// A batch file; cmd.exe reads its lines ending in CR LF.
std::string WriteBatch(const TempDir& dir, std::string_view name,
                       const std::vector<std::string>& lines) {
  // Without this line cmd.exe would print the commands as it runs them, and that text would mix
  // with the output being compared.
  std::string content = "@echo off\r\n";
  for (const std::string& line : lines) content += line + "\r\n";
  const std::string path = dir.Join(name);
  WriteWhole(path, content);
  return path;
}

// The line of a batch file that runs the probe with the batch's arguments.
std::string ProbeLine(std::string_view mode, std::string_view arguments = "%*") {
  // The program is quoted since its path may hold blanks. With the default `%*`, cmd.exe puts in
  // the batch file's arguments as they were written, quotes included.
  return "\"" + Self() + "\" " + std::string(kProbe) + " " + std::string(mode) + " " +
         std::string(arguments);
}

// Sets a variable, or unsets it for nullopt, until the end of the scope. The environment belongs
// to the whole process and children started meanwhile receive it. Nested instances for one name
// work because the inner one is undone first.
class ScopedEnv {
 public:
  ScopedEnv(const wchar_t* name, std::optional<std::string> value) : name_(name) {
    wchar_t buffer[32768];
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, 32768);
    // A length of 0 means unset or empty, and both are put back as unset.
    if (length != 0) previous_ = std::wstring(buffer, length);
    ::SetEnvironmentVariableW(name, value ? Widen(*value).c_str() : nullptr);
  }
  ~ScopedEnv() { ::SetEnvironmentVariableW(name_, previous_ ? previous_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // The pointer is kept, not the text, so the name must outlive the object; string literals do.
  const wchar_t* name_;
  std::optional<std::wstring> previous_;
};

// Declare it after the TempDir it enters: Windows will not remove a directory that is a process's
// current one, so the old directory has to be restored before the TempDir is destroyed.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& path) {
    wchar_t buffer[MAX_PATH];
    previous_.assign(buffer, ::GetCurrentDirectoryW(MAX_PATH, buffer));
    EXPECT_TRUE(::SetCurrentDirectoryW(Widen(path).c_str())) << path;
  }
  ~ScopedWorkingDirectory() { ::SetCurrentDirectoryW(previous_.c_str()); }
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::wstring previous_;
};

// Whether the process is gone, allowing it a few seconds to go.
bool ProcessEnds(DWORD id) {
  // A process that cannot be opened is taken as gone. Otherwise the open handle pins this very
  // process, so its id cannot pass to another during the wait of up to five seconds.
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, id);
  if (process == nullptr) return true;
  const bool ended = ::WaitForSingleObject(process, 5000) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

std::string NativeText(DWORD value) { return NativeErrorOf(value).Text; }

// The order of members matters: `tools_` must exist before `path_` reads its path, and on the way
// out the variables are restored before the directory goes. With PATHEXT unset, lookups use the
// built-in order of extensions unless a test sets its own.
class ExecutorTest : public ::testing::Test {
 protected:
  ExecutorTest() : path_(L"PATH", tools_.path()), pathext_(L"PATHEXT", std::nullopt) {}

  TempDir tools_;
  ScopedEnv path_;
  ScopedEnv pathext_;
  std::shared_ptr<const CommandExecutor> exec_ = NewOsExecutor();
};

TEST_F(ExecutorTest, LookPathTriesEachDirectoryWithEachExtension) {
  TempDir later;
  // The semicolon in the directory's name would split the PATH entry in two if the quotes around
  // it were not honoured.
  const std::string quoted = later.Join("semi;colon");
  ASSERT_TRUE(::CreateDirectoryW(Widen(quoted).c_str(), nullptr));
  for (const std::string& file :
       {tools_.Join("both.cmd"), tools_.Join("both.exe"), tools_.Join("UPPER.CMD"),
        tools_.Join("order.exe"), later.Join("order.cmd"), later.Join("dir.exe"),
        tools_.Join("plain.bat"), tools_.Join("plain.cmd"), tools_.Join("com.com"),
        tools_.Join("com.exe"), paths::Join(quoted, "inside.exe", paths::Style::kWindows),
        tools_.Join("dotted.v2.exe")}) {
    // Empty files will do, as the lookup reads attributes and not contents.
    WriteWhole(file, "");
  }
  // A directory is not a program; the search goes on.
  ASSERT_TRUE(::CreateDirectoryW(Widen(tools_.Join("dir.exe")).c_str(), nullptr));
  ScopedEnv path(L"PATH", tools_.path() + ";\"" + quoted + "\";" + later.path());

  struct Case {
    std::optional<std::string> pathext;
    std::string name;
    // The path as the lookup builds it, not as the disk spells it: "upper" with ".Cmd" gives
    // upper.cmd, since the extension is lowered and the name kept, though the file is UPPER.CMD.
    std::string want;
  };
  const Case cases[] = {
      // PATHEXT in its own order, of any case, each with or without its dot.
      {".CMD;.EXE", "both", tools_.Join("both.cmd")},
      {"EXE;;CMD", "both", tools_.Join("both.exe")},
      {".Cmd", "upper", tools_.Join("upper.cmd")},
      // The directory comes before the extension.
      {".CMD;.EXE", "order", tools_.Join("order.exe")},
      {std::nullopt, "dir", later.Join("dir.exe")},
      // The default order is .COM, .EXE, .BAT, .CMD.
      {std::nullopt, "plain", tools_.Join("plain.bat")},
      {std::nullopt, "com", tools_.Join("com.com")},
      // A name with an extension is tried as it is first.
      {".CMD", "both.exe", tools_.Join("both.exe")},
      {std::nullopt, "dotted.v2", tools_.Join("dotted.v2.exe")},
      // A quoted entry may hold the separator.
      {std::nullopt, "inside", paths::Join(quoted, "inside.exe", paths::Style::kWindows)},
      // A path is not searched for, but extensions are tried.
      {std::nullopt, tools_.Join("both"), tools_.Join("both.exe")},
      {std::nullopt, later.Join("order.cmd"), later.Join("order.cmd")},
  };
  for (const Case& c : cases) {
    // Set afresh for each case and undone before the next; nullopt stands for an unset variable,
    // which is where the default order applies.
    ScopedEnv pathext(L"PATHEXT", c.pathext);
    EXPECT_THAT(exec_->LookPath(c.name), HasValue(c.want))
        << c.name << " " << c.pathext.value_or("");
  }
}

TEST_F(ExecutorTest, LookPathFailures) {
  const std::string not_found = R"(exec: "vorlan-missing": executable file not found in %PATH%)";
  auto missing = exec_->LookPath("vorlan-missing");
  EXPECT_THAT(missing, ErrorIs(not_found));
  ASSERT_FALSE(missing);
  // Callers can tell a missing program by this code without reading the text.
  EXPECT_TRUE(Is(missing.error(), ErrorCode::kExecutableNotFound));
  {
    ScopedEnv unset(L"PATH", std::nullopt);
    EXPECT_THAT(exec_->LookPath("vorlan-missing"), ErrorIs(not_found));
  }

  // The working directory is searched only when PATH names it, and what a
  // relative entry finds is not run.
  TempDir here;
  WriteWhole(here.Join("here.exe"), "");
  ScopedWorkingDirectory cwd(here.path());
  {
    // Splits into "", the tools directory and "". The empty entries are skipped, so here.exe in
    // the working directory stays unfound.
    ScopedEnv empty_entries(L"PATH", ";" + tools_.path() + ";");
    EXPECT_THAT(exec_->LookPath("here"),
                ErrorIs(R"(exec: "here": executable file not found in %PATH%)"));
  }
  ScopedEnv relative(L"PATH", tools_.path() + ";.");
  auto found = exec_->LookPath("here");
  EXPECT_THAT(
      found, ErrorIs(R"(exec: "here": cannot run executable found relative to current directory)"));
  ASSERT_FALSE(found);
  // Something was found and refused, so the error must not pass for a missing program.
  EXPECT_FALSE(Is(found.error(), ErrorCode::kExecutableNotFound));

  ASSERT_TRUE(::CreateDirectoryW(Widen(tools_.Join("dir.exe")).c_str(), nullptr));
  struct Case {
    std::string path;
    DWORD reason;
  };
  // "absent" has no extension and is not tried as it stands, so its reason is the initial
  // file-not-found. dir.exe is tried first as given, and its access-denied reason is kept through
  // the misses of dir.exe.com and the rest.
  const Case cases[] = {
      {tools_.Join("absent.exe"), ERROR_FILE_NOT_FOUND},
      {tools_.Join("absent"), ERROR_FILE_NOT_FOUND},
      {tools_.Join("dir.exe"), ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(exec_->LookPath(c.path), ErrorIs("exec: " + text::Quote(c.path) + ": stat " +
                                                 c.path + ": " + NativeText(c.reason)));
  }
}

TEST_F(ExecutorTest, ArgumentsReachAProgramUnchanged) {
  // Most cases press on backslashes and quotes, where a backslash escapes just when a quote
  // follows. `C:\dir with\` needs quotes for its blank, so its last backslash must be doubled or
  // it would escape the closing quote. The percent sign and the operators need nothing here, as no
  // cmd.exe reads this line.
  const std::vector<std::string> args = {
      "plain",
      "a b",
      "",
      "a\tb",
      "a\"b",
      "\"",
      "\\",
      "a\\b",
      "a\\\\\"b",
      "C:\\dir\\",
      "C:\\dir with\\",
      "\\\"\\",
      "%PATH%",
      "&|<>^()",
      " \" \\ ",
      "\xC3\xA9\xE4\xB8\xAD",
  };
  EXPECT_THAT(exec_->Output(Context::Background(), Self(), ProbeArgs("args", args)),
              HasValue(Bracketed(args)));
}

TEST_F(ExecutorTest, ArgumentsReachABatchFileAsText) {
  // cmd.exe reads the line before the batch file does; none of these may
  // run anything or lose a character on the way.
  const std::string echoed = tools_.Join("echoed.txt");
  WriteBatch(tools_, "shim.cmd", {"echo %*> \"" + echoed + "\"", ProbeLine("args")});
  ScopedWorkingDirectory cwd(tools_.path());
  const std::vector<std::string> args = {
      "a&type nul>marker",
      "x|type nul>marker",
      "<in>",
      "^",
      "a^&b",
      "a b",
      "",
      "!PATH!",
      ",;= x",
      "(x)",
      "C:\\dir\\",
  };
  EXPECT_THAT(exec_->Output(Context::Background(), "shim", args), HasValue(Bracketed(args)));
  // The batch file sees each one quoted; a final backslash is doubled for
  // the programs it hands them on to.
  EXPECT_EQ(
      ReadWhole(echoed),
      R"x("a&type nul>marker" "x|type nul>marker" "<in>" "^" "a^&b" "a b" "" "!PATH!" ",;= x" "(x)" "C:\dir\\")x"
      "\r\n");
  EXPECT_FALSE(PathExists(tools_.Join("marker")));
  EXPECT_FALSE(PathExists(tools_.Join("in")));
}

TEST_F(ExecutorTest, PercentSignsReachABatchFileUnexpanded) {
  // Wine's cmd.exe expands the text of a batch file's arguments once more
  // when the batch file uses them, which Windows does not; so this line is
  // given to cmd.exe with a program in the batch file's place, which shows
  // what cmd.exe makes of it before any batch file could.
  const std::string recorded = tools_.Join("recorded.txt");
  const std::vector<std::string> args = {"100%",      "%PATH%",  "%%", "%cd%",     "%~1",
                                         "a%PATH%b%", "%cd:~,%", "%",  "%%cd:~,%", "%1 %*"};
  // The probe records to a file because the process started below has no pipe that the test could
  // read.
  std::vector<std::string> probe = ProbeArgs("record", {recorded});
  probe.insert(probe.end(), args.begin(), args.end());
  wchar_t system[MAX_PATH];
  const std::string interpreter = paths::Join(
      Narrow({system, ::GetSystemDirectoryW(system, MAX_PATH)}), "cmd.exe", paths::Style::kWindows);
  // "100%" goes into the line as "100%%cd:~,%" within quotes; cmd.exe keeps the first percent
  // sign, reads the rest as nothing, and the probe gets "100%" back.
  auto line = windows::BatchCommandLine(interpreter, Self(), probe);
  ASSERT_THAT(line, IsOk());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write to the command line it is given, so it gets the string's own mutable
  // buffer rather than a c_str().
  ASSERT_TRUE(::CreateProcessW(Widen(interpreter).c_str(), line->data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &startup, &info));
  ::WaitForSingleObject(info.hProcess, INFINITE);
  ::CloseHandle(info.hProcess);
  ::CloseHandle(info.hThread);
  EXPECT_EQ(ReadWhole(recorded), Bracketed(args));
}

TEST_F(ExecutorTest, ArgumentsABatchFileCannotBeGivenSafelyAreRefused) {
  const std::string shim =
      WriteBatch(tools_, "shim.cmd", {"type nul > \"" + tools_.Join("ran") + "\""});
  StringReader in("");
  StringWriter out;
  for (const std::string& arg : {std::string("a\"b"), std::string("a\nb"), std::string("a\rb"),
                                 std::string("\" & type nul>ran & \"")}) {
    const std::string want = "argument " + text::Quote(arg) + " cannot be passed safely to " + shim;
    EXPECT_THAT(exec_->Output(Context::Background(), "shim", {"fine", arg}), ErrorIs(want));
    EXPECT_THAT(exec_->Run(Context::Background(), "shim", {arg}, in, out, out), ErrorIs(want));
    EXPECT_THAT(StartDetached(Context::Background(), shim, {arg}, out, out), ErrorIs(want));
  }
  EXPECT_FALSE(PathExists(tools_.Join("ran")));
  // The refusal is about the arguments; the batch file itself runs.
  EXPECT_THAT(exec_->Output(Context::Background(), "shim", {"fine"}), HasValue(""));
  EXPECT_TRUE(PathExists(tools_.Join("ran")));
}

TEST_F(ExecutorTest, OutputCombinesStreamsInTheOrderWrittenWithoutInput) {
  // Works because both streams arrive in one place; two separate pipes would not tell which of two
  // writes came first.
  EXPECT_THAT(exec_->Output(Context::Background(), Self(), ProbeArgs("interleave")),
              HasValue("one\ntwo\nthree\nfour\n"));
  EXPECT_THAT(exec_->Output(Context::Background(), Self(), ProbeArgs("stdin")), HasValue("none"));
}

TEST_F(ExecutorTest, OutputFailures) {
  WriteBatch(tools_, "five.cmd", {"exit /b 5"});
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string want;
  };
  // The prefix shows where a case fails: "exec:" comes from the lookup, "fork/exec" from starting
  // the process, and "exit status" from a child that ran.
  const Case cases[] = {
      {Self(), ProbeArgs("exit", {"3"}), "exit status 3"},
      // A crash's status reads as the unsigned number it is.
      {Self(), ProbeArgs("exit", {"3221225477"}), "exit status 3221225477"},
      {"five", {}, "exit status 5"},
      {"vorlan-missing", {}, R"(exec: "vorlan-missing": executable file not found in %PATH%)"},
      // A NUL is refused rather than cut short.
      {Self(), ProbeArgs("args", {std::string("a\0b", 3)}),
       "fork/exec " + Self() + ": " + NativeText(ERROR_INVALID_PARAMETER)},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(exec_->Output(Context::Background(), c.name, c.args), ErrorIs(c.want)) << c.name;
  }
}

TEST_F(ExecutorTest, EndingTheContextEndsTheChildAndWhatItStarted) {
  const std::string pid_file = tools_.Join("pid");
  // The probe is the batch file's child: the job takes it down too.
  WriteBatch(tools_, "wait.cmd", {ProbeLine("sleep", "\"" + pid_file + "\"")});

  const Context deadline = Context::WithTimeout(Context::Background(), std::chrono::seconds(2));
  EXPECT_THAT(exec_->Output(deadline, "wait", {}), ErrorIs("context deadline exceeded"));
  ASSERT_TRUE(PathExists(pid_file)) << "the probe did not start before the deadline";
  EXPECT_TRUE(ProcessEnds(std::stoul(ReadWhole(pid_file))));
  ASSERT_TRUE(::DeleteFileW(Widen(pid_file).c_str()));

  const Context cancel = Context::WithCancel(Context::Background());
  std::thread canceller([&] {
    AppearsWithinSeconds(pid_file, 30);
    cancel.Cancel();
  });
  StringReader in("");
  StringWriter out;
  auto run = exec_->Run(cancel, "wait", {}, in, out, out);
  canceller.join();
  EXPECT_THAT(run, ErrorIs("context canceled"));
  ASSERT_FALSE(run);
  EXPECT_TRUE(Is(run.error(), ErrorCode::kCancelled));
  ASSERT_TRUE(PathExists(pid_file));
  EXPECT_TRUE(ProcessEnds(std::stoul(ReadWhole(pid_file))));

  // Nothing starts under a context that has already ended.
  ASSERT_TRUE(::DeleteFileW(Widen(pid_file).c_str()));
  EXPECT_THAT(exec_->Output(cancel, "wait", {}), ErrorIs("context canceled"));
  EXPECT_FALSE(PathExists(pid_file));
}

// A batch file that exits while what it started still holds its output
// is judged on its exit, with what it wrote until then; what it left runs
// on.
TEST_F(ExecutorTest, TheExitDecidesThoughWhatItStartedHoldsTheOutput) {
  const std::string pid_file = tools_.Join("pid");
  WriteBatch(tools_, "leave.cmd",
             {"start \"\" /b " + ProbeLine("sleep", "\"" + pid_file + "\""), "echo said",
              "echo err 1>&2", "exit /b %~1"});
  const auto endLeftover = [&] {
    ASSERT_TRUE(AppearsWithinSeconds(pid_file, 30));
    const DWORD id = std::stoul(ReadWhole(pid_file));
    const HANDLE leftover = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    ASSERT_NE(leftover, nullptr) << "what the batch file started did not run on";
    ::TerminateProcess(leftover, 1);
    ::WaitForSingleObject(leftover, 5000);
    ::CloseHandle(leftover);
    ASSERT_TRUE(::DeleteFileW(Widen(pid_file).c_str()));
  };
  // Waiting for the pipe to close would end in the deadline instead.
  const Context limit = Context::WithTimeout(Context::Background(), std::chrono::seconds(20));

  EXPECT_THAT(exec_->Output(limit, "leave", {"0"}), HasValue("said\r\nerr \r\n"));
  endLeftover();
  EXPECT_THAT(exec_->Output(limit, "leave", {"4"}), ErrorIs("exit status 4"));
  endLeftover();
  StringReader in("");
  StringWriter out, err;
  EXPECT_THAT(exec_->Run(limit, "leave", {"0"}, in, out, err), IsOk());
  endLeftover();
  EXPECT_EQ(out.str(), "said\r\n");
  EXPECT_EQ(err.str(), "err \r\n");
}

TEST_F(ExecutorTest, AChildEndsWhenTheProcessWaitingForItDies) {
  const std::string pid_file = tools_.Join("pid");
  StringWriter none;
  auto waiter = StartDetached(Context::Background(), Self(),
                              ProbeArgs("wait-for-sleeper", {pid_file}), none, none);
  ASSERT_THAT(waiter, IsOk());
  ASSERT_TRUE(AppearsWithinSeconds(pid_file, 30));
  const DWORD sleeper = std::stoul(ReadWhole(pid_file));
  const HANDLE waiting =
      ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(*waiter));
  ASSERT_NE(waiting, nullptr);
  ::TerminateProcess(waiting, 1);
  ::WaitForSingleObject(waiting, 5000);
  ::CloseHandle(waiting);
  EXPECT_TRUE(ProcessEnds(sleeper));
}

TEST_F(ExecutorTest, RunPumpsStreamsThatAreNotFiles) {
  StringReader in("a\nb\n");
  StringWriter out, err;
  EXPECT_THAT(exec_->Run(Context::Background(), Self(), ProbeArgs("echo"), in, out, err), IsOk());
  // With two writers the order between the streams is not fixed, so each is compared alone.
  EXPECT_EQ(out.str(), "out:a\nout:b\n");
  EXPECT_EQ(err.str(), "err:a\nerr:b\n");

  // One writer for both streams sees them in the order written.
  StringReader again("a\nb\n");
  StringWriter both;
  EXPECT_THAT(exec_->Run(Context::Background(), Self(), ProbeArgs("echo"), again, both, both),
              IsOk());
  EXPECT_EQ(both.str(), "out:a\nerr:a\nout:b\nerr:b\n");
}

TEST_F(ExecutorTest, RunMovesLargeInputBothWays) {
  std::string data;
  // A little over a million bytes takes the probe at least 16 reads of 65536. The numbered lines
  // make a lost, repeated or swapped piece show in the comparison.
  for (int i = 0; data.size() < 1'000'000; ++i) data += std::to_string(i) + "\n";
  StringReader in(data);
  StringWriter out, err;
  EXPECT_THAT(exec_->Run(Context::Background(), Self(), ProbeArgs("copy"), in, out, err), IsOk());
  EXPECT_EQ(out.str(), data);

  // A child that leaves its input unread ends the feed instead of the run.
  StringReader unread(data);
  EXPECT_THAT(exec_->Run(Context::Background(), Self(), ProbeArgs("exit", {"0"}), unread, out, err),
              IsOk());
}

// The result owns the handle and closes it when it goes. Since ReadWhole cannot open a file that
// still has a writer, callers end its scope before reading the file back.
OsFile CreateForWriting(const std::string& path) {
  return OsFile(reinterpret_cast<OsFile::NativeHandle>(
                    ::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)),
                OsFile::Ownership::kOwned);
}

TEST_F(ExecutorTest, RunHandsFilesToTheChild) {
  const std::string out_path = tools_.Join("out.txt");
  StringReader in("");
  StringWriter err;
  {
    OsFile out_file = CreateForWriting(out_path);
    EXPECT_THAT(
        exec_->Run(Context::Background(), Self(), ProbeArgs("interleave"), in, out_file, err),
        IsOk());
  }
  EXPECT_EQ(ReadWhole(out_path), "one\nthree\n");
  EXPECT_EQ(err.str(), "two\nfour\n");

  // A pipe in its place would change what the child does, as a console
  // turned into a pipe changes npm's output.
  {
    OsFile out_file = CreateForWriting(out_path);
    // The wrapper must not hide the file: the child reports "file" just when its output handle is
    // the disk file itself.
    WatchedWriter watched(out_file);
    EXPECT_THAT(exec_->Run(Context::Background(), Self(), ProbeArgs("where"), in, watched, err),
                IsOk());
  }
  EXPECT_EQ(ReadWhole(out_path), "file\n");
}

TEST_F(ExecutorTest, AStreamThatCannotBeHandedOverStartsNothing) {
  const std::string ran = tools_.Join("ran");
  const std::vector<std::string> args = ProbeArgs("touch", {ran});
  OsFile closed(-1, OsFile::Ownership::kBorrowed);
  OsFile null(0, OsFile::Ownership::kBorrowed);
  StringReader in("");
  StringWriter out;
  const std::string want = "fork/exec " + Self() + ": " + NativeText(ERROR_INVALID_HANDLE);
  EXPECT_THAT(exec_->Run(Context::Background(), Self(), args, closed, out, out), ErrorIs(want));
  EXPECT_THAT(exec_->Run(Context::Background(), Self(), args, in, closed, out), ErrorIs(want));
  EXPECT_THAT(exec_->Run(Context::Background(), Self(), args, in, out, null), ErrorIs(want));
  EXPECT_FALSE(PathExists(ran));
}

TEST_F(ExecutorTest, TheChildInheritsOnlyItsStandardStreams) {
  // Marked inheritable on purpose: a child started with plain handle inheritance would receive the
  // event and answer "leaked".
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE event = ::CreateEventW(&inheritable, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  const std::string value = std::to_string(reinterpret_cast<std::uintptr_t>(event));
  EXPECT_THAT(exec_->Output(Context::Background(), Self(), ProbeArgs("handle", {value})),
              HasValue("closed"));
  ::CloseHandle(event);
}

TEST_F(ExecutorTest, StartDetachedLeavesAChildThatOutlivesItsParent) {
  const std::string go = tools_.Join("go");
  const std::string report = tools_.Join("report");
  const std::string out_path = tools_.Join("out.txt");
  // The parent starts the child and ends; had the child inherited the
  // parent's output pipe, this would wait for the child too.
  auto started = exec_->Output(Context::Background(), Self(),
                               ProbeArgs("start-detached", {go, report, out_path}));
  ASSERT_THAT(started, IsOk());
  const DWORD id = std::stoul(*started);

  const HANDLE child = ::OpenProcess(SYNCHRONIZE, FALSE, id);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(::WaitForSingleObject(child, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(PathExists(report));

  WriteWhole(go, "");
  ASSERT_TRUE(AppearsWithinSeconds(report, 20));
  EXPECT_EQ(ReadWhole(report), "[--target=C:\\a b][]\nnull input");
  EXPECT_EQ(::WaitForSingleObject(child, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  ::CloseHandle(child);
  // Output to a host file reaches it; the rest goes to the null device.
  EXPECT_EQ(ReadWhole(out_path), "to out");
}

TEST_F(ExecutorTest, StartDetachedFailures) {
  OsFile closed(-1, OsFile::Ownership::kBorrowed);
  StringWriter out;
  const Context cancelled = Context::WithCancel(Context::Background());
  cancelled.Cancel();
  const Context background = Context::Background();
  const std::string ran = tools_.Join("ran");
  // `ctx` and `err` point at locals of the test, which outlive the table. Each case spoils one
  // thing and leaves the others valid, so the error can come from that one alone.
  struct Case {
    std::string name;
    std::string path;
    std::vector<std::string> args;
    const Context* ctx;
    Writer* err;
    std::string want;
  };
  const Case cases[] = {
      {"missing",
       tools_.Join("absent.exe"),
       {},
       &background,
       &out,
       "fork/exec " + tools_.Join("absent.exe") + ": " + NativeText(ERROR_FILE_NOT_FOUND)},
      {"NUL in an argument", Self(), ProbeArgs("touch", {ran, std::string("a\0b", 3)}), &background,
       &out, "fork/exec " + Self() + ": " + NativeText(ERROR_INVALID_PARAMETER)},
      {"closed stream", Self(), ProbeArgs("touch", {ran}), &background, &closed,
       "fork/exec " + Self() + ": " + NativeText(ERROR_INVALID_HANDLE)},
      {"ended context", Self(), ProbeArgs("touch", {ran}), &cancelled, &out, "context canceled"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(StartDetached(*c.ctx, c.path, c.args, out, *c.err), ErrorIs(c.want)) << c.name;
  }
  // A child started by mistake would run on its own, so it gets a second to show itself before its
  // absence counts.
  EXPECT_FALSE(AppearsWithinSeconds(ran, 1));
}

std::string SystemDirectory() {
  wchar_t system[MAX_PATH];
  return Narrow({system, ::GetSystemDirectoryW(system, MAX_PATH)});
}

TEST_F(ExecutorTest, RemoveAfterExitDeletesAProgramsFileOnceItHasExited) {
  // cmd.exe would split, expand or run parts of the second name were it not
  // quoted and escaped for it; had `%PATH%` been expanded, del would have
  // named another file.
  WriteWhole(tools_.Join("a"), "");
  for (const std::string name : {"probe.exe", "a & mkdir made & b %PATH% ^x (1) !y! 100%.exe"}) {
    SCOPED_TRACE(name);
    const std::string copy = tools_.Join(name);
    ASSERT_TRUE(::CopyFileW(Widen(Self()).c_str(), Widen(copy).c_str(), FALSE));
    EXPECT_THAT(exec_->Output(Context::Background(), copy, ProbeArgs("remove-self")), HasValue(""));
    EXPECT_TRUE(GoneWithinSeconds(copy, 10));
  }
  EXPECT_TRUE(PathExists(tools_.Join("a")));
  EXPECT_FALSE(PathExists(tools_.Join("made")));
  EXPECT_FALSE(PathExists(paths::Join(SystemDirectory(), "made", paths::Style::kWindows)));
}

TEST_F(ExecutorTest, RemoveAfterExitRefusesWhatDelCouldMisread) {
  // del given a directory (or a junction to one) would empty it.
  const std::string dir = tools_.Join("dir");
  ASSERT_TRUE(::CreateDirectoryW(Widen(dir).c_str(), nullptr));
  EXPECT_THAT(RemoveAfterExit(dir), ErrorIs("target is not a regular file: " + dir));
  EXPECT_THAT(RemoveAfterExit(tools_.Join("absent")),
              ErrorIs("lstat " + tools_.Join("absent") + ": " + NativeText(ERROR_FILE_NOT_FOUND)));
  const std::string interpreter = paths::Join(SystemDirectory(), "cmd.exe", paths::Style::kWindows);
  EXPECT_THAT(RemoveAfterExit("probe.exe"),
              ErrorIs("remove probe.exe after exit: path is not absolute"));
  // None of these files exists, yet the expected error is the refusal and not the lstat failure of
  // "absent": the text of the path is judged before the file is looked up.
  for (const std::string& path : {tools_.Join("*"), tools_.Join("a?"), tools_.Join("<a"),
                                  tools_.Join("a\"b"), tools_.Join("a\nb")}) {
    EXPECT_THAT(RemoveAfterExit(path), ErrorIs("argument " + text::Quote(path) +
                                               " cannot be passed safely to " + interpreter));
  }
}

class FailingWriter final : public Writer {
 public:
  Status Write(std::string_view) override { return Error("disk full"); }
};

TEST_F(ExecutorTest, RunReportsAWriterFailureAfterTheChildSucceeds) {
  StringReader in("");
  FailingWriter out;
  StringWriter err;
  // The probe exits with 0, so the writer's error is the one left to report.
  EXPECT_THAT(exec_->Run(Context::Background(), Self(), ProbeArgs("interleave"), in, out, err),
              ErrorIs("disk full"));
  // This probe writes "partial" before exiting with 2, so writer and child both fail, and the
  // child's status is the one reported.
  EXPECT_THAT(exec_->Run(Context::Background(), Self(), ProbeArgs("exit", {"2"}), in, out, err),
              ErrorIs("exit status 2"));
}

}  // namespace
}  // namespace vorlan::os
