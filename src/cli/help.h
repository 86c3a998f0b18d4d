// The one help text for every command.
#pragma once

#include "base/error.h"
#include "base/io.h"

namespace vorlan::cli {

Status printHelp(Writer& out);

}  // namespace vorlan::cli
