// The builder behind NewDefaultDependencies, with the host's answers
// handed in so that tests can give it an unknown home directory or
// another operating system.
#pragma once

#include <string_view>

#include "app/dependencies.h"

namespace vorlan::app {

// `home` is the user's home directory, "" when the host cannot tell;
// `goos` names the operating system as os::OperatingSystem() does
// ("windows" selects the PowerShell profile); `env` answers every environment lookup of the
// record, the test hooks included.
Dependencies dependenciesFor(std::string_view home, std::string_view goos, const EnvLookup& env,
                             os::OsFile* in, Writer* out, Writer* err);

}  // namespace vorlan::app
