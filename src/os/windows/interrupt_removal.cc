#include "os/interrupt_removal.h"

#include <windows.h>

#include <string>

#include "os/windows/wide.h"

namespace vorlan::os {
namespace {

// What the handler needs; written before it goes in.
std::wstring removal_path;

// Runs on a thread of its own when the console is interrupted or closed.
// Our files are open with delete sharing, so the name goes at once and
// the file once the process has ended. FALSE lets the next handler, the
// system's, end the process as it would have.
BOOL WINAPI RemoveThenEnd(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: ::DeleteFileW(removal_path.c_str()); break;
    default: break;
  }
  return FALSE;
}

}  // namespace

RemovalOnInterrupt::RemovalOnInterrupt(std::string_view path) {
  removal_path = windows::Widen(path);
  ::SetConsoleCtrlHandler(RemoveThenEnd, TRUE);
}

RemovalOnInterrupt::~RemovalOnInterrupt() { ::SetConsoleCtrlHandler(RemoveThenEnd, FALSE); }

}  // namespace vorlan::os
