#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "os/host.h"
#include "os/native_error.h"
#include "os/testing/faulty_file_system.h"
#include "os/windows/wide.h"
#include "selfupdate/replacement/platform.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"

namespace vorlan::selfupdate {
namespace {

using os::test_support::FaultyFileSystem;
using os::test_support::Op;
using os::windows::Narrow;
using os::windows::Widen;
using ::testing::ElementsAre;
using vorlan::test_support::AppearsWithinSeconds;
using vorlan::test_support::ErrorIs;
using vorlan::test_support::IsOk;
using vorlan::test_support::ListDir;
using vorlan::test_support::PathExists;
using vorlan::test_support::ReadFile;
using vorlan::test_support::TempDir;
using vorlan::test_support::WriteFile;

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

// The executables these tests swap are copies of the test binary, each with
// a mark after its image (which the loader ignores) that says what it does
// when it is asked for its version. Started with kWait it runs until it is
// ended, as a program in use does.
constexpr std::string_view kMarkPrefix = "\nvorlan-swap-copy=";
constexpr std::string_view kWait = "--vorlan-swap-wait";
// Where a copy asked for its version records how it was asked.
constexpr std::string_view kRecordName = "version.txt";

std::string Self() { return os::ExecutablePath(); }

std::string WholeFile(const std::string& path) {
  std::ifstream in(std::filesystem::path(Widen(path)), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The mark of the executable at `path`; "" when it has none.
std::string MarkOf(const std::string& path) {
  const std::string content = WholeFile(path);
  const std::size_t at = content.rfind(kMarkPrefix);
  if (at == std::string::npos || content.size() - at > 64) return "";
  return content.substr(at + kMarkPrefix.size());
}

void Touch(const std::string& path, std::string_view content = "") {
  const HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  ::CloseHandle(file);
}

std::string InputState() {
  char byte = 0;
  DWORD count = 0;
  const bool got =
      ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &count, nullptr) && count != 0;
  return got ? "input" : "no input";
}

bool RunAsCopyWhenAsked() {
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (argv == nullptr || count < 2) return false;
  const std::string first = Narrow(argv[1]);
  if (first == kWait && count == 3) {
    // Closed before it appears, so that the test may delete it at once.
    const std::string ready = Narrow(argv[2]);
    Touch(ready + ".part");
    ::MoveFileExW(Widen(ready + ".part").c_str(), Widen(ready).c_str(), 0);
    ::Sleep(60000);
    ::ExitProcess(0);
  }
  if (first != "version") return false;
  const std::string self = Self();
  const std::string mark = MarkOf(self);
  if (mark.empty()) return false;
  if (mark == "exit1") ::ExitProcess(1);
  if (mark == "hang") {
    ::Sleep(60000);
    ::ExitProcess(0);
  }
  std::string record = paths::Base(self) + " " + mark + ":";
  for (int i = 1; i < count; ++i) record += " [" + Narrow(argv[i]) + "]";
  Touch(paths::Join(paths::Dir(self), kRecordName), record + " " + InputState());
  ::ExitProcess(0);
}

[[maybe_unused]] const bool kRanAsCopy = RunAsCopyWhenAsked();

std::string NativeText(DWORD value) { return os::NativeErrorOf(value).Text; }

class WindowsSwapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { image_ = new std::string(WholeFile(Self())); }
  static void TearDownTestSuite() { delete image_; }

  void SetUp() override {
    WriteCopy(target(), "old");
    WriteCopy(staged(), "new");
    req_ = {target(),
            staged(),
            dir_.Join(".vorlan-self-replace-" + std::string(kToken)),
            backup(),
            dir_.Join(".vorlan-self-result-" + std::string(kToken) + ".json"),
            std::string(kToken),
            seconds(15)};
  }

  void TearDown() override {
    if (running_.hProcess != nullptr) {
      ::TerminateProcess(running_.hProcess, 1);
      ::WaitForSingleObject(running_.hProcess, INFINITE);
      ::CloseHandle(running_.hProcess);
      ::CloseHandle(running_.hThread);
    }
  }

  static void WriteCopy(const std::string& path, std::string_view mark) {
    WriteFile(path, *image_ + std::string(kMarkPrefix) + std::string(mark));
  }

  // Starts the target and waits until it runs.
  void StartTarget() {
    const std::string ready = dir_.Join("ready");
    std::wstring line =
        L"\"" + Widen(target()) + L"\" " + Widen(kWait) + L" \"" + Widen(ready) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ASSERT_TRUE(::CreateProcessW(Widen(target()).c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                                 nullptr, nullptr, &startup, &running_));
    ASSERT_TRUE(AppearsWithinSeconds(ready, 30));
    ASSERT_TRUE(::DeleteFileW(Widen(ready).c_str()));
  }

  // Ends the running target after `delay`, as the updating process exits
  // a moment after it started the helper.
  std::thread EndTargetAfter(milliseconds delay) {
    return std::thread([this, delay] {
      std::this_thread::sleep_for(delay);
      ::TerminateProcess(running_.hProcess, 0);
    });
  }

  Status Swap(Duration verify_limit = seconds(10),
              const os::FileSystem& files = os::HostFileSystem()) {
    return platformReplace(
        Context::Background(), req_,
        {.Files = &files, .RetryInterval = milliseconds(100), .VerifyLimit = verify_limit});
  }

  std::string target() const { return dir_.Join("app.exe"); }
  std::string staged() const { return dir_.Join("staged.exe"); }
  std::string backup() const { return dir_.Join(".vorlan-self-backup-" + std::string(kToken)); }
  std::string backupName() const { return paths::Base(backup()); }

  static std::string* image_;
  TempDir dir_;
  ReplacementRequest req_;
  PROCESS_INFORMATION running_{};
};

std::string* WindowsSwapTest::image_ = nullptr;

TEST_F(WindowsSwapTest, ReplacesTheExecutableOnceItStopsRunningAndChecksTheNewOne) {
  StartTarget();
  std::thread end = EndTargetAfter(milliseconds(500));
  const Status swapped = Swap();
  end.join();
  ASSERT_THAT(swapped, IsOk());
  EXPECT_EQ(MarkOf(target()), "new");
  // The backup is the old executable under a second name.
  EXPECT_EQ(MarkOf(backup()), "old");
  EXPECT_THAT(ListDir(dir_.path()), ElementsAre(backupName(), "app.exe", kRecordName));
  // Asked at its new place for its version alone, with no input.
  EXPECT_EQ(ReadFile(dir_.Join(kRecordName)), "app.exe new: [version] no input");
}

TEST_F(WindowsSwapTest, WaitsForAProgramThatHoldsTheTargetAgainstReplacing) {
  struct Case {
    std::string name;
    Duration retry;
    bool released;  // after a while; else only after the swap
    std::string want;
  };
  const Case cases[] = {
      {"released on time", seconds(30), true, ""},
      {"held past the deadline", milliseconds(300), false,
       "install replacement: rename " + staged() + " " + target() + ": " +
           NativeText(ERROR_ACCESS_DENIED)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What the case before left.
    std::ignore = os::HostFileSystem().Remove(backup());
    std::ignore = os::HostFileSystem().Remove(dir_.Join(kRecordName));
    SetUp();
    req_.RetryDuration = c.retry;
    // Without FILE_SHARE_DELETE, as a scanner or an indexer may open it.
    const HANDLE holder =
        ::CreateFileW(Widen(target()).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::thread release;
    if (c.released) {
      release = std::thread([holder] {
        ::Sleep(500);
        ::CloseHandle(holder);
      });
    }
    const Status swapped = Swap();
    if (release.joinable()) {
      release.join();
    } else {
      ::CloseHandle(holder);
    }
    if (c.want.empty()) {
      EXPECT_THAT(swapped, IsOk());
      EXPECT_EQ(MarkOf(target()), "new");
    } else {
      EXPECT_THAT(swapped, ErrorIs(c.want));
      EXPECT_EQ(MarkOf(target()), "old");
      // The holder keeps the backup, a second name of the file it holds,
      // from going too.
      EXPECT_THAT(ListDir(dir_.path()), ElementsAre(backupName(), "app.exe", "staged.exe"));
    }
  }
}

TEST_F(WindowsSwapTest, BringsTheOldExecutableBackWhenTheNewOneFailsItsCheck) {
  struct Case {
    std::string mark;
    Duration limit;
    std::string want;
  };
  const Case cases[] = {
      {"exit1", seconds(10), "verify replacement: exit status 1"},
      {"hang", milliseconds(500), "verify replacement: context deadline exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mark);
    WriteCopy(staged(), c.mark);
    EXPECT_THAT(Swap(c.limit), ErrorIs(c.want));
    EXPECT_EQ(MarkOf(target()), "old");
    EXPECT_THAT(ListDir(dir_.path()), ElementsAre("app.exe"));
  }
}

TEST_F(WindowsSwapTest, AFailedInstallKeepsTheOldExecutable) {
  FaultyFileSystem files;
  files.Fail(Op::kRename, 0, "staged");
  req_.RetryDuration = milliseconds(300);
  EXPECT_THAT(Swap(seconds(10), files), ErrorIs("install replacement: rename " + staged() + " " +
                                                target() + ": input/output error"));
  EXPECT_EQ(MarkOf(target()), "old");
  EXPECT_THAT(ListDir(dir_.path()), ElementsAre("app.exe", "staged.exe"));
}

}  // namespace
}  // namespace vorlan::selfupdate
