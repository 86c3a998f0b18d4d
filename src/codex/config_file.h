// Reading config.toml, where a missing file is a state, not an error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/file_system.h"

namespace vorlan::codex {

// The file's bytes, nullopt when it does not exist.
Result<std::optional<std::string>> readConfigFile(const platform::FileSystem& files,
                                                  std::string_view path);

}  // namespace vorlan::codex
