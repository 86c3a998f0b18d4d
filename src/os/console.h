// Terminal modes for the prompts: raw keys for the option selector and
// echo-free lines for secrets. Whatever happens, the user gets the terminal
// back as it was: on restore, when the guard goes, and when SIGINT, SIGTERM
// or SIGHUP ends the program while the mode is changed.
#pragma once

#include <memory>

#include "base/error.h"
#include "os/os_file.h"

namespace vorlan::os {

// A changed terminal mode. Only one can be active at a time.
class TerminalMode {
 public:
  virtual ~TerminalMode() = default;
  // Puts the previous mode back; later calls do nothing.
  virtual Status Restore() = 0;
};

// Bytes as typed: no line buffering, no echo, Ctrl-C as the byte 3 rather
// than a signal, and keys such as the arrows as escape sequences. Line feeds
// written still return the carriage, so drawings stay aligned.
Result<std::unique_ptr<TerminalMode>> EnterRawMode(const OsFile& terminal);

// Lines as usual, but nothing typed is shown.
Result<std::unique_ptr<TerminalMode>> DisableEcho(const OsFile& terminal);

}  // namespace vorlan::os
