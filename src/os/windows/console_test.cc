#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "os/console.h"
#include "os/console_input.h"
#include "os/console_setup.h"
#include "os/interrupt_removal.h"
#include "os/native_error.h"
#include "os/windows/console_mode.h"
#include "tests/support/matchers.h"

namespace vorlan::os {
namespace {

using ::vorlan::test_support::ErrorIs;
using ::vorlan::test_support::IsOk;

// A pipe's two ends: a handle that is no console.
struct Pipe {
  Pipe() { ::CreatePipe(&read_end, &write_end, nullptr, 0); }
  ~Pipe() {
    if (write_end != nullptr) ::CloseHandle(write_end);
  }
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
};

TEST(WindowsNoConsoleTest, APipeHasNoModesAndNoSize) {
  Pipe pipe;
  ASSERT_NE(pipe.read_end, nullptr);
  OsFile input(reinterpret_cast<OsFile::NativeHandle>(pipe.read_end), OsFile::Ownership::kOwned);
  const std::string expected = "read console mode: " + NativeErrorOf(ERROR_INVALID_HANDLE).Text;
  // Twice each: a failed change leaves no mode behind that would block the next.
  for (int i = 0; i < 2; ++i) {
    EXPECT_THAT(EnterRawMode(input), ErrorIs(expected));
    EXPECT_THAT(DisableEcho(input), ErrorIs(expected));
  }
  EXPECT_EQ(SizeOf(input), std::nullopt);
}

TEST(WindowsNoConsoleTest, TheInputIsBorrowedAsItIs) {
  Pipe pipe;
  ASSERT_NE(pipe.read_end, nullptr);
  OsFile input(reinterpret_cast<OsFile::NativeHandle>(pipe.read_end), OsFile::Ownership::kOwned);
  {
    const ConsoleInput console = OpenConsoleInput(input);
    EXPECT_EQ(&console.File(), &input);
  }
  DWORD flags = 0;
  EXPECT_TRUE(::GetHandleInformation(pipe.read_end, &flags)) << "closed with the borrower";
}

// Set by the run on a pseudo-terminal (src/os/CMakeLists.txt) to the size
// it gave the terminal: there the console tests must not skip.
constexpr const char* kSizeVariable = "VORLAN_TEST_CONSOLE_SIZE";

HANDLE ConsoleIn() { return ::GetStdHandle(STD_INPUT_HANDLE); }
HANDLE ConsoleOut() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }

DWORD ModeOf(HANDLE handle) {
  DWORD mode = 0;
  ::GetConsoleMode(handle, &mode);
  return mode;
}

// Under wine a run without a terminal has no console, and these tests skip;
// wine makes a console of a terminal, so on a pseudo-terminal they run. The
// console outlives a test, so whatever a test leaves changed is put back.
class WindowsConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OsFile::Stdin().IsTerminal() || !OsFile::Stdout().IsTerminal()) {
      if (std::getenv(kSizeVariable) != nullptr) FAIL() << "no console on the pseudo-terminal";
      GTEST_SKIP() << "no console";
    }
    input_mode_ = ModeOf(ConsoleIn());
    output_mode_ = ModeOf(ConsoleOut());
    input_page_ = ::GetConsoleCP();
    output_page_ = ::GetConsoleOutputCP();
    ::FlushConsoleInputBuffer(ConsoleIn());
  }

  void TearDown() override {
    if (input_page_ != 0) PutBack();
  }

  void PutBack() const {
    ::FlushConsoleInputBuffer(ConsoleIn());
    ::SetConsoleMode(ConsoleIn(), input_mode_);
    ::SetConsoleMode(ConsoleOut(), output_mode_);
    ::SetConsoleCP(input_page_);
    ::SetConsoleOutputCP(output_page_);
  }

  // Queues `text` as keys pressed; a carriage return is the Enter key.
  static void Type(std::wstring_view text) {
    std::vector<INPUT_RECORD> records;
    for (const wchar_t unit : text) {
      INPUT_RECORD record{};
      record.EventType = KEY_EVENT;
      KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      key.bKeyDown = TRUE;
      key.wRepeatCount = 1;
      key.uChar.UnicodeChar = unit;
      if (unit == L'\r') key.wVirtualKeyCode = VK_RETURN;
      records.push_back(record);
    }
    DWORD written = 0;
    ASSERT_TRUE(::WriteConsoleInputW(ConsoleIn(), records.data(),
                                     static_cast<DWORD>(records.size()), &written));
    ASSERT_EQ(written, records.size());
  }

  // Reads from the console in reads of `chunk` bytes until as many bytes
  // as `expected` has came, or its last byte: a read that lost some still
  // ends with the last key typed.
  static std::string ReadLike(std::string_view expected, std::size_t chunk) {
    std::string bytes;
    std::vector<char> buffer(chunk);
    while (bytes.size() < expected.size() && !bytes.ends_with(expected.back())) {
      const auto read = OsFile::Stdin().Read(buffer);
      if (!read) {
        ADD_FAILURE() << read.error().Message() << " after " << bytes.size() << " bytes";
        break;
      }
      bytes.append(buffer.data(), *read);
    }
    return bytes;
  }

  DWORD input_mode_ = 0;
  DWORD output_mode_ = 0;
  UINT input_page_ = 0;
  UINT output_page_ = 0;
};

TEST_F(WindowsConsoleTest, ModesGoOnAndComeBackOffEveryWayOut) {
  struct Case {
    const char* name;
    bool raw;
    bool by_restore;  // else the guard goes
  };
  const Case cases[] = {
      {"raw, restored", true, true},
      {"raw, dropped", true, false},
      {"no echo, restored", false, true},
      {"no echo, dropped", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto mode = c.raw ? EnterRawMode(OsFile::Stdin()) : DisableEcho(OsFile::Stdin());
      ASSERT_THAT(mode, IsOk());
      EXPECT_EQ(ModeOf(ConsoleIn()),
                c.raw ? windows::RawInputMode(input_mode_) : windows::NoEchoInputMode(input_mode_));
      // Only the selector draws with escape sequences.
      EXPECT_EQ(ModeOf(ConsoleOut()), c.raw ? windows::RawOutputMode(output_mode_) : output_mode_);
      EXPECT_THAT(EnterRawMode(OsFile::Stdin()), ErrorIs("terminal mode is already changed"));
      if (c.by_restore) {
        EXPECT_THAT((*mode)->Restore(), IsOk());
        EXPECT_EQ(ModeOf(ConsoleIn()), input_mode_);
        // A second restore must not put back a mode changed since.
        ::SetConsoleMode(ConsoleIn(), input_mode_ & ~ENABLE_INSERT_MODE);
        EXPECT_THAT((*mode)->Restore(), IsOk());
        EXPECT_EQ(ModeOf(ConsoleIn()), input_mode_ & ~ENABLE_INSERT_MODE);
        ::SetConsoleMode(ConsoleIn(), input_mode_);
      }
    }
    EXPECT_EQ(ModeOf(ConsoleIn()), input_mode_);
    EXPECT_EQ(ModeOf(ConsoleOut()), output_mode_);
  }
}

// Also when the console's code page could not say them: input is UTF-8
// whatever the page, however small the reads.
TEST_F(WindowsConsoleTest, RawKeysArriveAsUtf8Bytes) {
  ::SetConsoleCP(437);
  // The up arrow as the sequence Windows makes of it: wine passes the arrow
  // key on as no character at all.
  const std::wstring keys = L"中\U0001F600\x03\x1b[Aa";
  const std::string bytes = "中\xF0\x9F\x98\x80\x03\x1b[Aa";
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{4096}}) {
    SCOPED_TRACE(chunk);
    auto raw = EnterRawMode(OsFile::Stdin());
    ASSERT_THAT(raw, IsOk());
    Type(keys);
    EXPECT_THAT((*raw)->WaitForInput(), ::vorlan::test_support::HasValue(TerminalWake::kInput));
    EXPECT_EQ(ReadLike(bytes, chunk), bytes);
    EXPECT_THAT((*raw)->Restore(), IsOk());
  }
}

TEST_F(WindowsConsoleTest, SecretLinesAreNotShownAndCtrlZEndsTheInput) {
  auto quiet = DisableEcho(OsFile::Stdin());
  ASSERT_THAT(quiet, IsOk());
  CONSOLE_SCREEN_BUFFER_INFO before{};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(ConsoleOut(), &before));
  Type(L" s3cret 密码 \r");
  const std::string line = " s3cret 密码 \r\n";
  EXPECT_EQ(ReadLike(line, 4096), line);
  CONSOLE_SCREEN_BUFFER_INFO after{};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(ConsoleOut(), &after));
  EXPECT_EQ(after.dwCursorPosition.X, before.dwCursorPosition.X) << "the secret was echoed";
  EXPECT_EQ(after.dwCursorPosition.Y, before.dwCursorPosition.Y) << "the secret was echoed";

  // Ctrl-Z then Enter is how a console user ends the input.
  Type(L"\x1a\r");
  std::vector<char> buffer(64);
  const auto end = OsFile::Stdin().Read(buffer);
  ASSERT_FALSE(end.has_value());
  EXPECT_TRUE(Is(end.error(), ErrorCode::kEndOfInput)) << end.error().Message();
}

TEST_F(WindowsConsoleTest, SizeIsTheVisibleWindow) {
  const char* size = std::getenv(kSizeVariable);
  for (OsFile* file : {&OsFile::Stdin(), &OsFile::Stdout()}) {
    const auto measured = SizeOf(*file);
    ASSERT_TRUE(measured.has_value());
    if (size != nullptr) {
      EXPECT_EQ(std::to_string(measured->Rows) + "x" + std::to_string(measured->Columns), size);
    }
  }
}

TEST_F(WindowsConsoleTest, CodePagesAreUtf8UntilTheSetupGoes) {
  // Two different pages, so that a swap shows.
  ASSERT_TRUE(::SetConsoleCP(850));
  ASSERT_TRUE(::SetConsoleOutputCP(437));
  {
    const ConsoleSetup setup = PrepareConsole();
    EXPECT_EQ(::GetConsoleCP(), UINT{CP_UTF8});
    EXPECT_EQ(::GetConsoleOutputCP(), UINT{CP_UTF8});
  }
  EXPECT_EQ(::GetConsoleCP(), 850u);
  EXPECT_EQ(::GetConsoleOutputCP(), 437u);
}

// Set in the child of the end-of-program test to what it holds when the
// program is ended.
constexpr const wchar_t* kHoldVariable = L"VORLAN_TEST_CONSOLE_HOLD";

// The child's part: sets the console up, changes its mode and waits to be
// ended.
void HoldTheConsoleChanged(std::wstring_view hold) {
  // A new process group starts with Ctrl-C ignored.
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  const ConsoleSetup setup = PrepareConsole();
  auto mode = hold == L"raw" ? EnterRawMode(OsFile::Stdin()) : DisableEcho(OsFile::Stdin());
  ASSERT_THAT(mode, IsOk());
  ::Sleep(INFINITE);
}

// This test program again, in a process group of its own and on the same
// console, running only HoldTheConsoleChanged; it goes when the object does.
class HoldingChild {
 public:
  explicit HoldingChild(const wchar_t* hold) {
    wchar_t program[MAX_PATH];
    if (::GetModuleFileNameW(nullptr, program, MAX_PATH) == 0) return;
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(test.test_suite_name()) + "." + test.name();
    std::wstring command = L"\"" + std::wstring(program) + L"\" --gtest_filter=" +
                           std::wstring(filter.begin(), filter.end());
    ::SetEnvironmentVariableW(kHoldVariable, hold);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                          CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &process_)) {
      process_ = {};
    }
    ::SetEnvironmentVariableW(kHoldVariable, nullptr);
  }
  ~HoldingChild() {
    if (process_.hProcess == nullptr) return;
    if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(process_.hProcess, 1);
    }
    ::CloseHandle(process_.hThread);
    ::CloseHandle(process_.hProcess);
  }
  HoldingChild(const HoldingChild&) = delete;
  HoldingChild& operator=(const HoldingChild&) = delete;

  bool Started() const { return process_.hProcess != nullptr; }
  bool Running() const { return ::WaitForSingleObject(process_.hProcess, 10) == WAIT_TIMEOUT; }
  DWORD Id() const { return process_.dwProcessId; }
  // Whether the child ended within a minute.
  bool Wait() const { return ::WaitForSingleObject(process_.hProcess, 60'000) == WAIT_OBJECT_0; }

 private:
  PROCESS_INFORMATION process_{};
};

// The console belongs to the shell as much as to the program: a program
// ended by Ctrl-Break, or by Ctrl-C where that is no key, leaves the modes
// and code pages as it found them.
TEST_F(WindowsConsoleTest, EndingTheProgramGivesTheConsoleBack) {
  if (wchar_t hold[16]; ::GetEnvironmentVariableW(kHoldVariable, hold, 16) != 0) {
    return HoldTheConsoleChanged(hold);
  }
  for (const wchar_t* hold : {L"raw", L"echo"}) {
    const bool raw = hold == std::wstring_view(L"raw");
    SCOPED_TRACE(raw ? "raw" : "no echo");
    // Also after a case that could not end its child.
    PutBack();
    ASSERT_TRUE(::SetConsoleCP(850));
    ASSERT_TRUE(::SetConsoleOutputCP(437));
    const HoldingChild child(hold);
    ASSERT_TRUE(child.Started());
    // The console is shared: the child is ready once its changes show here.
    while (ModeOf(ConsoleIn()) == input_mode_ || ::GetConsoleOutputCP() != CP_UTF8) {
      ASSERT_TRUE(child.Running()) << "the child ended";
    }
    EXPECT_EQ(::GetConsoleCP(), UINT{CP_UTF8});
    if (!::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.Id())) {
      // Wine sends no console events (the call fails, "invalid handle"),
      // but makes Ctrl-C written to a console that processes it the event,
      // for every process of the console. This one lets it pass, for good:
      // the event may come late. Raw mode reads Ctrl-C as a key, so there
      // the end cannot be had under wine.
      ASSERT_EQ(::GetLastError(), DWORD{ERROR_INVALID_HANDLE});
      if (raw) continue;
      ::SetConsoleCtrlHandler([](DWORD event) -> BOOL { return event == CTRL_C_EVENT; }, TRUE);
      Type(L"\x03");
    }
    // Ended at all: the event went on to the system's handler. (Its exit
    // status is STATUS_CONTROL_C_EXIT on Windows, 0 under wine.)
    ASSERT_TRUE(child.Wait()) << "the child was not ended";
    EXPECT_EQ(ModeOf(ConsoleIn()), input_mode_);
    EXPECT_EQ(ModeOf(ConsoleOut()), output_mode_);
    EXPECT_EQ(::GetConsoleCP(), 850u);
    EXPECT_EQ(::GetConsoleOutputCP(), 437u);
  }
}

bool FileExists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Touch(const std::wstring& path) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ::CloseHandle(file);
}

// Ctrl-C at the console of a program that guards its half-written
// download takes the file along, and the program still ends.
TEST_F(WindowsConsoleTest, AnInterruptTakesTheGuardedFileAlong) {
  if (wchar_t held[MAX_PATH]; ::GetEnvironmentVariableW(kHoldVariable, held, MAX_PATH) != 0) {
    // The child: a new process group starts with Ctrl-C ignored.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    const std::wstring file(held);
    const RemovalOnInterrupt guard(std::string(file.begin(), file.end()));
    Touch(file + L".ready");
    ::Sleep(INFINITE);
  }
  wchar_t temp[MAX_PATH];
  const DWORD length = ::GetTempPathW(MAX_PATH, temp);
  const std::wstring file = std::wstring(temp, length) + L"vorlan-interrupt-" +
                            std::to_wstring(::GetCurrentProcessId()) + L".part";
  Touch(file);
  ::DeleteFileW((file + L".ready").c_str());
  const HoldingChild child(file.c_str());
  ASSERT_TRUE(child.Started());
  for (int i = 0; i < 3000 && !FileExists(file + L".ready"); ++i) ::Sleep(10);
  ASSERT_TRUE(FileExists(file + L".ready")) << "the child never got ready";
  if (!::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.Id())) {
    // Wine sends no console events but makes typed Ctrl-C one, for every
    // process of the console; this one lets it pass.
    ::SetConsoleCtrlHandler([](DWORD event) -> BOOL { return event == CTRL_C_EVENT; }, TRUE);
    Type(L"\x03");
  }
  EXPECT_TRUE(child.Wait()) << "the child was not ended";
  EXPECT_FALSE(FileExists(file));
  ::DeleteFileW(file.c_str());
  ::DeleteFileW((file + L".ready").c_str());
}

}  // namespace
}  // namespace vorlan::os
