/*
 * Reads console keys, waiting first when a mode is watched and the buffer has room; a resume
 * returns without reading.
 */
#include "ui/console_keys.h"

#include "ui/option_selector.h"

namespace vorlan::ui {

Result<std::size_t> ConsoleKeys::Read(std::span<char> buffer) {
  if (mode_ != nullptr && !buffer.empty()) {
    VORLAN_TRY_ASSIGN(const os::TerminalWake wake, mode_->WaitForInput());
    if (wake == os::TerminalWake::kResumed) return resumedError();
  }
  return console_.Read(buffer);
}

}  // namespace vorlan::ui
