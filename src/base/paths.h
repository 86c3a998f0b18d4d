// Lexical path operations, as the program's messages print them. Clean
// collapses separators, drops ".", resolves ".." lexically, keeps no
// trailing separator but the root, and turns "" into ".".
//
// Every operation takes a style. POSIX paths have "/" as their only
// separator and no volume. Windows paths accept "/" and "\" alike (Clean
// writes "\"), and may begin with a volume: a drive ("C:", so "C:\a" is
// absolute and "C:a" relative to that drive's current directory), a UNC
// share ("\\server\share") or a device ("\\?\C:", "\\.\UNC\server\share").
// The volume is kept as written, apart from its separators; comparisons
// ignore the case of ASCII letters, as Windows does for file names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlan::paths {

enum class Style { kPosix, kWindows, kNative };

// The style of the system the program is built for, which kNative stands for.
#ifdef _WIN32
inline constexpr Style kNativeStyle = Style::kWindows;
#else
inline constexpr Style kNativeStyle = Style::kPosix;
#endif

// The separator that Clean and Join write.
char Separator(Style style = Style::kNative);
bool IsSeparator(char c, Style style = Style::kNative);

std::string Clean(std::string_view path, Style style = Style::kNative);
// Joins the non-empty elements with separators and cleans the result; ""
// when all are empty. On Windows an element after a drive alone keeps its
// own meaning ("C:" and "a" give "C:a", "C:" and "\a" give "C:\a").
std::string Join(std::string_view a, std::string_view b, Style style = Style::kNative);
std::string Join(std::string_view a, std::string_view b, std::string_view c,
                 Style style = Style::kNative);
std::string Join(std::string_view a, std::string_view b, std::string_view c, std::string_view d,
                 Style style = Style::kNative);
// Everything but the last element, cleaned; "." for a bare name, and the
// volume alone ("C:." or "\\server\share") for a name right after it.
std::string Dir(std::string_view path, Style style = Style::kNative);
// The last element without its volume; "." for "", the separator for a root.
std::string Base(std::string_view path, Style style = Style::kNative);
// On Windows only a path with a volume and a root ("C:\a", UNC and device
// paths) is absolute; "\a" and "C:a" are not.
bool IsAbs(std::string_view path, Style style = Style::kNative);
// The relative path from `base` to `target`: both on the same volume, and
// both rooted or both not; nullopt when it cannot be formed.
std::optional<std::string> Rel(std::string_view base, std::string_view target,
                               Style style = Style::kNative);

}  // namespace vorlan::paths
