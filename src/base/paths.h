// Lexical path operations with slash separators, as the program's messages
// print them. Clean collapses separators, drops ".", resolves ".."
// lexically, keeps no trailing separator but the root, and turns "" into ".".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlan::paths {

std::string Clean(std::string_view path);
// Joins non-empty elements with "/" and cleans the result; "" when all are empty.
std::string Join(std::string_view a, std::string_view b);
std::string Join(std::string_view a, std::string_view b, std::string_view c);
std::string Join(std::string_view a, std::string_view b, std::string_view c, std::string_view d);
// Everything but the last element, cleaned; "." for a bare name.
std::string Dir(std::string_view path);
// The last element; "." for "", "/" for the root.
std::string Base(std::string_view path);
bool IsAbs(std::string_view path);
// The relative path from `base` to `target`, both absolute or both
// relative; nullopt when it cannot be formed.
std::optional<std::string> Rel(std::string_view base, std::string_view target);

}  // namespace vorlan::paths
