// Where interactive answers are read from.
#pragma once

#include <memory>
#include <utility>

#include "os/os_file.h"

namespace vorlan::os {

// The file interactive answers are read from. When it was opened for the
// answers, the owner closes it as it goes, exactly once: a moved-from owner
// closes nothing.
class ConsoleInput final {
 public:
  // Reads from `file`, which stays open.
  static ConsoleInput Borrow(OsFile& file) { return ConsoleInput(&file, nullptr); }
  // Reads from `file` and closes it.
  static ConsoleInput Own(std::unique_ptr<OsFile> file) {
    OsFile* const raw = file.get();
    return ConsoleInput(raw, std::move(file));
  }

  ConsoleInput(ConsoleInput&&) noexcept = default;
  ConsoleInput& operator=(ConsoleInput&&) noexcept = default;
  ~ConsoleInput() = default;

  OsFile& File() const { return *file_; }

 private:
  ConsoleInput(OsFile* file, std::unique_ptr<OsFile> owned)
      : file_(file), owned_(std::move(owned)) {}

  OsFile* file_;
  std::unique_ptr<OsFile> owned_;
};

// `input` when it is a terminal. Otherwise the controlling terminal when it
// can be opened, so that a user who pipes the installer into a shell still
// answers at the keyboard; otherwise `input`.
ConsoleInput OpenConsoleInput(OsFile& input);

}  // namespace vorlan::os
