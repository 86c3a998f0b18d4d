/*
 * Chooses where answers are read from: the given input if it is a terminal, else the controlling
 * terminal, else that input after all.
 */
#include <fcntl.h>

#include <memory>

#include "os/console_input.h"

namespace vorlan::os {

ConsoleInput OpenConsoleInput(OsFile& input) {
  if (input.IsTerminal()) return ConsoleInput::Borrow(input);
  const int handle = ::open("/dev/tty", O_RDONLY | O_CLOEXEC);
  if (handle < 0) return ConsoleInput::Borrow(input);
  return ConsoleInput::Own(std::make_unique<OsFile>(handle, OsFile::Ownership::kOwned));
}

}  // namespace vorlan::os
