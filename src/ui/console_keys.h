// The console as the source of the prompts' shared reader. While a changed
// terminal mode is watched, every read first waits through it, so that the
// option selector learns of a stop and continue (as resumedError()) instead
// of sleeping on until the next key.
#pragma once

#include <cstddef>
#include <span>

#include "base/error.h"
#include "base/io.h"
#include "os/console.h"
#include "os/os_file.h"

namespace vorlan::ui {

class ConsoleKeys final : public Reader {
 public:
  explicit ConsoleKeys(os::OsFile& console) : console_(console) {}

  // Waits through `mode` from now on; null stops it.
  void Watch(os::TerminalMode* mode) { mode_ = mode; }

  Result<std::size_t> Read(std::span<char> buffer) override;

 private:
  os::OsFile& console_;
  os::TerminalMode* mode_ = nullptr;
};

}  // namespace vorlan::ui
