#include <windows.h>

#include <mutex>

#include "os/console_setup.h"

namespace vorlan::os {
namespace {

// The code pages found at the start; 0 for one left alone. The control
// handler reads them on a thread of its own, hence the lock.
std::mutex lock;
UINT previous_output = 0;
UINT previous_input = 0;

// Under the lock.
void PutBack() {
  if (previous_output != 0) ::SetConsoleOutputCP(previous_output);
  if (previous_input != 0) ::SetConsoleCP(previous_input);
  previous_output = 0;
  previous_input = 0;
}

// On to the next handler, in the end the system's, which ends the program.
BOOL WINAPI PutBackOnControl(DWORD) {
  const std::lock_guard hold(lock);
  PutBack();
  return FALSE;
}

}  // namespace

ConsoleSetup PrepareConsole() {
  const std::lock_guard hold(lock);
  // A page of 0 is no console.
  const UINT output = ::GetConsoleOutputCP();
  if (output != 0 && output != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) previous_output = output;
  const UINT input = ::GetConsoleCP();
  if (input != 0 && input != CP_UTF8 && ::SetConsoleCP(CP_UTF8)) previous_input = input;
  if (previous_output != 0 || previous_input != 0) ::SetConsoleCtrlHandler(PutBackOnControl, TRUE);
  return ConsoleSetup();
}

ConsoleSetup::~ConsoleSetup() {
  {
    const std::lock_guard hold(lock);
    PutBack();
  }
  ::SetConsoleCtrlHandler(PutBackOnControl, FALSE);
}

}  // namespace vorlan::os
