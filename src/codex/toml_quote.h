// Values written into config.toml as TOML basic strings.
#pragma once

#include <string>
#include <string_view>

namespace vorlan::codex {

// `value` as a TOML basic string; invalid UTF-8 runs become U+FFFD so the
// file stays valid TOML.
std::string tomlQuote(std::string_view value);

}  // namespace vorlan::codex
