// What the host tells about the process: environment, home directory,
// the running executable, the working directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vorlan::os {

// The program's arguments as main got them, the program name first, in
// UTF-8. On Windows they are read again from the command line the system
// keeps in UTF-16: `argv` there holds only what the ANSI code page can
// spell, and turns the rest into "?".
std::vector<std::string> ProgramArguments(int argc, char** argv);

// "" when the variable is unset.
std::string GetEnv(std::string_view name);
// Sets the variable for this process and the programs it starts from now
// on.
Status SetEnv(std::string_view name, std::string_view value);

// "" when the host cannot tell.
std::string HomeDirectory();
std::string ExecutablePath();

// The name of the operating system the program is built for, as Go names
// it: "linux", "darwin", "windows".
std::string_view OperatingSystem();

// The processor the program is built for, as Go names it: "amd64",
// "arm64".
std::string_view Architecture();

// `path` made absolute against the working directory, cleaned.
Result<std::string> AbsolutePath(std::string_view path);

}  // namespace vorlan::os
