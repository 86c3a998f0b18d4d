// The builder behind NewDefaultDependencies, with the host's answers
// handed in so that tests can give it an unknown home directory.
#pragma once

#include <string_view>

#include "app/dependencies.h"

namespace vorlan::app {

// `home` is the user's home directory, "" when the host cannot tell;
// `env` answers every environment lookup of the record.
Dependencies dependenciesFor(std::string_view home, const EnvLookup& env, os::OsFile* in,
                             Writer* out, Writer* err);

}  // namespace vorlan::app
