#include <windows.h>

#include <mutex>

#include "base/format.h"
#include "os/console.h"
#include "os/native_error.h"
#include "os/windows/console_mode.h"
#include "os/windows/console_read.h"

namespace vorlan::os {
namespace {

// The console is shared with the shell that started the program, so its
// modes outlive the program: what it needs to get them back. The control
// handler reads this on a thread of its own, hence the lock.
struct SavedConsole {
  HANDLE input = nullptr;
  DWORD input_mode = 0;
  HANDLE output = nullptr;  // null when the output mode is left alone
  DWORD output_mode = 0;
  bool changed = false;
};

std::mutex lock;
SavedConsole saved;

HANDLE HandleOf(const OsFile& file) { return reinterpret_cast<HANDLE>(file.Handle()); }

Error ConsoleError(std::string_view op, DWORD failure) {
  return Errorf("%s: %s", op, NativeErrorOf(failure).Text);
}

// Under the lock. The first failure, or 0.
DWORD PutBack() {
  DWORD failure = 0;
  if (!::SetConsoleMode(saved.input, saved.input_mode)) failure = ::GetLastError();
  if (saved.output != nullptr && !::SetConsoleMode(saved.output, saved.output_mode) &&
      failure == 0) {
    failure = ::GetLastError();
  }
  saved.changed = false;
  return failure;
}

// Ctrl-Break, Ctrl-C where it is not a key, the window closing, logoff and
// shutdown: the console gets its modes back, and the next handler (in the
// end the system's, which ends the program) does what it would have done.
BOOL WINAPI EndOnControl(DWORD) {
  const std::lock_guard hold(lock);
  if (saved.changed) std::ignore = PutBack();
  return FALSE;
}

class WindowsConsoleMode final : public TerminalMode {
 public:
  explicit WindowsConsoleMode(HANDLE input) : input_(input) {}
  ~WindowsConsoleMode() override { std::ignore = Restore(); }

  Status Restore() override {
    if (restored_) return Ok();
    restored_ = true;
    DWORD failure = 0;
    {
      const std::lock_guard hold(lock);
      if (saved.changed) failure = PutBack();
    }
    ::SetConsoleCtrlHandler(EndOnControl, FALSE);
    if (failure != 0) return ConsoleError("restore console mode", failure);
    return Ok();
  }

  // Windows has no stop and continue, so a wait only ever ends in input.
  // The console is signalled for any event, a key released or the window
  // resized included; the read that follows waits for a key.
  Result<TerminalWake> WaitForInput() override {
    if (restored_ || windows::HasPendingConsoleText()) return TerminalWake::kInput;
    if (::WaitForSingleObject(input_, INFINITE) != WAIT_OBJECT_0) {
      return ConsoleError("wait for console input", ::GetLastError());
    }
    return TerminalWake::kInput;
  }

 private:
  HANDLE input_;
  bool restored_ = false;
};

using ModeChange = DWORD (*)(DWORD);

// `change_output`, when given, applies to the standard output when that is
// the console, where the prompts draw.
Result<std::unique_ptr<TerminalMode>> ChangeMode(const OsFile& terminal, ModeChange change_input,
                                                 ModeChange change_output) {
  const std::lock_guard hold(lock);
  if (saved.changed) return Error("terminal mode is already changed");
  const HANDLE input = HandleOf(terminal);
  DWORD input_mode = 0;
  if (!::GetConsoleMode(input, &input_mode)) {
    return ConsoleError("read console mode", ::GetLastError());
  }
  HANDLE output = nullptr;
  DWORD output_mode = 0;
  if (change_output != nullptr) {
    const HANDLE standard_output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (::GetConsoleMode(standard_output, &output_mode)) output = standard_output;
  }

  saved = {input, input_mode, output, output_mode, true};
  // In before the change, so that no moment goes unguarded; it waits for
  // the lock until the change is made.
  ::SetConsoleCtrlHandler(EndOnControl, TRUE);
  DWORD failure = 0;
  if (!::SetConsoleMode(input, change_input(input_mode))) {
    failure = ::GetLastError();
  } else if (output != nullptr && !::SetConsoleMode(output, change_output(output_mode))) {
    failure = ::GetLastError();
  }
  if (failure != 0) {
    std::ignore = PutBack();
    ::SetConsoleCtrlHandler(EndOnControl, FALSE);
    return ConsoleError("set console mode", failure);
  }
  return std::unique_ptr<TerminalMode>(std::make_unique<WindowsConsoleMode>(input));
}

}  // namespace

Result<std::unique_ptr<TerminalMode>> EnterRawMode(const OsFile& terminal) {
  return ChangeMode(terminal, windows::RawInputMode, windows::RawOutputMode);
}

Result<std::unique_ptr<TerminalMode>> DisableEcho(const OsFile& terminal) {
  return ChangeMode(terminal, windows::NoEchoInputMode, nullptr);
}

// Ctrl-Z is only a key on Windows: there is no stop to hand the console
// back for, so the selector just goes on.
void StopAsSuspendKey() {}

std::optional<TerminalSize> SizeOf(const OsFile& terminal) {
  // The size is the screen buffer's. The console's input tells it through
  // the active screen buffer, the one the prompts draw on.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(HandleOf(terminal), &info)) {
    DWORD mode = 0;
    if (!::GetConsoleMode(HandleOf(terminal), &mode)) return std::nullopt;
    const HANDLE screen =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE) return std::nullopt;
    const bool known = ::GetConsoleScreenBufferInfo(screen, &info) != 0;
    ::CloseHandle(screen);
    if (!known) return std::nullopt;
  }
  // The visible window, not the scroll-back buffer.
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  if (rows <= 0 || columns <= 0) return std::nullopt;
  return TerminalSize{static_cast<std::size_t>(rows), static_cast<std::size_t>(columns)};
}

}  // namespace vorlan::os
