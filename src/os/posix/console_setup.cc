#include "os/console_setup.h"

namespace vorlan::os {

// A terminal here has no code page: it shows the program's UTF-8 as it is.
ConsoleSetup PrepareConsole() { return ConsoleSetup(); }

ConsoleSetup::~ConsoleSetup() = default;

}  // namespace vorlan::os
