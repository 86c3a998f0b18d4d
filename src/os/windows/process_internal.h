// Parts of the host's process runner shared by its files and reached by
// its tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vorlan::os::windows {

// The full path of `name`: as given when it names a path, else from the
// directories of PATH, each tried with the extensions of PATHEXT. The
// working directory is never searched unless PATH names it.
Result<std::string> FindExecutable(std::string_view name);

// Whether `path` is a batch file, which only cmd.exe can run.
bool IsBatchFile(std::string_view path);

// The command line from which CommandLineToArgvW and the C runtime read
// `argv` back unchanged (an argument with a NUL excepted).
std::wstring CommandLine(const std::vector<std::string>& argv);

// The command line of `interpreter` (cmd.exe) that runs the batch file
// `script` with `args`, each one a quoted argument that cmd.exe neither
// splits nor expands. An argument that cannot be written so is an error.
Result<std::wstring> BatchCommandLine(std::string_view interpreter, std::string_view script,
                                      const std::vector<std::string>& args);

// The command line of `interpreter` (cmd.exe) that waits about a second,
// pinging the loopback address twice with the program `pinger`, and then
// deletes the file at the absolute `path` by force. A path that del could
// read as more than one file name, or whose text cmd.exe could not be
// given as is, is an error.
Result<std::wstring> DelayedRemovalCommandLine(std::string_view interpreter,
                                               std::string_view pinger, std::string_view path);

}  // namespace vorlan::os::windows
