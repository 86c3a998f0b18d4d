// Where interactive answers are read from.
#pragma once

#include <functional>

#include "os/os_file.h"

namespace vorlan::os {

struct ConsoleInput {
  OsFile* file = nullptr;        // never null once opened
  std::function<void()> release;  // closes what was opened; later calls do nothing
};

// `input` when it is a terminal. Otherwise the controlling terminal when it
// can be opened, so that a user who pipes the installer into a shell still
// answers at the keyboard; otherwise `input`.
ConsoleInput OpenConsoleInput(OsFile& input);

}  // namespace vorlan::os
