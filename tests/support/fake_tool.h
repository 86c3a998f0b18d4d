// Small stand-ins for outside programs: executable shell scripts in a
// directory that a test puts on PATH.
#pragma once

#include <string>
#include <string_view>

namespace vorlan::test_support {

// Writes `body` as the executable shell script `dir`/`name` (the "#!/bin/sh"
// line is added) and returns its path. `dir` is created when missing.
std::string WriteFakeTool(const std::string& dir, std::string_view name, std::string_view body);

}  // namespace vorlan::test_support
