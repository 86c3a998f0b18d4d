#include "os/console_input.h"

namespace vorlan::os {

// A Windows program started from a pipe has no console of its own to turn
// to, and one started from a console reads it as its standard input.
ConsoleInput OpenConsoleInput(OsFile& input) { return ConsoleInput::Borrow(input); }

}  // namespace vorlan::os
