// Quoting of the key in the profile's assignment line, and reading it back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlan::profile {

// POSIX single quotes; an inner ' becomes '"'"'.
std::string shellQuote(std::string_view value);
// PowerShell single quotes. PowerShell ends such a string on any of ' and
// U+2018 to U+201B, so each of them inside is doubled.
std::string powershellQuote(std::string_view value);
// The text of a value in PowerShell single quotes, in which two quote
// characters in a row stand for the second; nullopt when the whole value
// is not one such string.
std::optional<std::string> unquotePowerShellValue(std::string_view value);

// The text of an assigned value written in POSIX single quotes (with the
// '"'"' sequence), in double quotes with C-style escapes, or in back
// quotes; nullopt when the whole value is not one such string.
std::optional<std::string> unquoteShellValue(std::string_view value);

}  // namespace vorlan::profile
