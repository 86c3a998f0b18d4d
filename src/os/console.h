// Terminal modes for the prompts: raw keys for the option selector and
// echo-free lines for secrets. Whatever happens, the user gets the terminal
// back as it was: on restore, when the guard goes, and when SIGINT, SIGTERM,
// SIGHUP or SIGQUIT ends the program while the mode is changed. A stop
// (SIGTSTP) hands the terminal back for the while; when the program is
// continued the changed mode is set again.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "base/error.h"
#include "os/os_file.h"

namespace vorlan::os {

// What ended a wait for input.
enum class TerminalWake {
  kInput,    // there is something to read
  kResumed,  // the program was stopped and continued; the screen may differ
};

// A changed terminal mode. Only one can be active at a time.
class TerminalMode {
 public:
  virtual ~TerminalMode() = default;
  // Puts the previous mode back; later calls do nothing.
  virtual Status Restore() = 0;
  // Blocks until the terminal has input, or until the program comes back
  // from a stop with this mode still changed (it is set again by then).
  virtual Result<TerminalWake> WaitForInput() = 0;
};

// Bytes as typed: no line buffering, no echo, Ctrl-C as the byte 3 rather
// than a signal, and keys such as the arrows as escape sequences. Line feeds
// written still return the carriage, so drawings stay aligned.
Result<std::unique_ptr<TerminalMode>> EnterRawMode(const OsFile& terminal);

// Lines as usual, but nothing typed is shown.
Result<std::unique_ptr<TerminalMode>> DisableEcho(const OsFile& terminal);

// Stops the program as the terminal's suspend key would if raw mode had not
// turned it into a byte: the terminal is handed back for the while, and the
// call returns once the program is continued, with the mode set again.
void StopAsSuspendKey();

// The size of a terminal in character cells.
struct TerminalSize {
  std::size_t Rows = 0;
  std::size_t Columns = 0;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// The size of `terminal`; none when it is not a terminal or reports no size.
std::optional<TerminalSize> SizeOf(const OsFile& terminal);

}  // namespace vorlan::os
