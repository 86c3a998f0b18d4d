// Parts of the host queries reached by their tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlan::os::windows {

// The arguments of the process's command line `line`, in UTF-8; an empty
// line names the running program alone.
std::vector<std::string> ArgumentsOfCommandLine(std::wstring_view line);

}  // namespace vorlan::os::windows
