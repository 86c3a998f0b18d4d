// The console modes of the prompts, worked out apart from the calls that
// set them. Every flag not named here is left as the user had it (insert
// and quick-edit mode, mouse and window input).
#pragma once

#include <windows.h>

namespace vorlan::os::windows {

// Keys as typed: no line editing, no echo, Ctrl-C as the byte 3 and keys
// such as the arrows as escape sequences.
constexpr DWORD RawInputMode(DWORD previous) {
  return (previous &
          ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT)) |
         ENABLE_VIRTUAL_TERMINAL_INPUT;
}

// The selector's escape sequences are obeyed, and a line feed still returns
// the carriage as the drawing expects.
constexpr DWORD RawOutputMode(DWORD previous) {
  return (previous | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) &
         ~static_cast<DWORD>(DISABLE_NEWLINE_AUTO_RETURN);
}

// Lines as usual, Ctrl-C included, with nothing typed shown. Echo is only
// possible with line input, so line input goes on.
constexpr DWORD NoEchoInputMode(DWORD previous) {
  return (previous & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
         ENABLE_PROCESSED_INPUT;
}

}  // namespace vorlan::os::windows
