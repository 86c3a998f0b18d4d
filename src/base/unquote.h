// Reading a quoted literal back: the inverse of text::Quote and
// of the quoting found in files the program reads (shell profiles,
// config.toml values).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlan::text {

// The value of `literal` when the whole of it is one quoted literal: a
// double-quoted string with backslash escapes (\a \b \f \n \r \t \v \\ \"
// , octal \NNN, \xHH, \uHHHH, \UHHHHHHHH), a raw string between back
// quotes (carriage returns dropped), or exactly one character between
// single quotes. nullopt for anything else.
std::optional<std::string> Unquote(std::string_view literal);

}  // namespace vorlan::text
