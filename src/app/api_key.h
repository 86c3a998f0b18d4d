// The rules for a Mirap API key and the choice of where it comes from.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vorlan::app {

enum class KeySource { kFlag, kEnvironment, kInteractive };

// "flag", "environment", "interactive".
const char* KeySourceName(KeySource source);

Status ValidateAPIKey(std::string_view value);

struct ResolvedKey {
  std::string Key;
  KeySource Source;
};

ResolvedKey ResolveAPIKey(const std::string& flag_value, const std::string& env_value);

}  // namespace vorlan::app
