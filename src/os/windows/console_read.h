// Console input as UTF-8. ReadFile under the UTF-8 input code page gives
// NUL bytes for every character outside ASCII on the consoles of Windows 10,
// so the console is read as UTF-16 and converted here, whatever its code
// page.
#pragma once

#include <windows.h>

#include <cstddef>
#include <span>

#include "base/error.h"

namespace vorlan::os::windows {

// Reads from the console input `console`, whose mode is `mode`, as ReadFile
// would: a line in line mode, what is there in raw mode, and the end of
// input for a read that starts with Ctrl-Z while Ctrl-C is processed. Bytes
// that do not fit `buffer` are handed out by the next read; there is one
// console input per process, so they wait for whichever handle reads next.
Result<std::size_t> ReadConsoleText(HANDLE console, DWORD mode, std::span<char> buffer);

// Whether bytes read from the console wait for the next read: input that
// the console itself no longer signals.
bool HasPendingConsoleText();

}  // namespace vorlan::os::windows
