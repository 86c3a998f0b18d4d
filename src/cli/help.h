// The one help text for every command, the flags that ask for it, and the
// version line.
#pragma once

#include <array>
#include <string_view>

#include "base/error.h"
#include "base/io.h"

namespace vorlan::cli {

inline constexpr std::array<std::string_view, 2> kHelpFlags = {"-h", "--help"};

// Exactly one of kHelpFlags.
bool isHelpFlag(std::string_view arg);

Status printHelp(Writer& out);
Status printVersion(Writer& out, std::string_view version);

}  // namespace vorlan::cli
