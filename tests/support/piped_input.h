// A pipe as a program's input, for tests of what reads without a terminal.
#pragma once

#include <memory>
#include <string_view>

#include "os/os_file.h"

namespace vorlan::test_support {

// The reading end of a pipe that already holds `input` and whose writing
// end is closed; null when the host refuses a pipe.
std::unique_ptr<os::OsFile> PipedInput(std::string_view input);

}  // namespace vorlan::test_support
