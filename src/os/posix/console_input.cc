#include <fcntl.h>

#include <memory>

#include "os/console_input.h"

namespace vorlan::os {

ConsoleInput OpenConsoleInput(OsFile& input) {
  if (input.IsTerminal()) return {&input, [] {}};
  const int handle = ::open("/dev/tty", O_RDONLY | O_CLOEXEC);
  if (handle < 0) return {&input, [] {}};
  auto console = std::make_shared<std::unique_ptr<OsFile>>(
      std::make_unique<OsFile>(handle, OsFile::Ownership::kOwned));
  return {console->get(), [console] { console->reset(); }};
}

}  // namespace vorlan::os
