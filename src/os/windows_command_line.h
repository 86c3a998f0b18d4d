// A Windows program gets its arguments as one line and splits it itself:
// the rules by which CommandLineToArgvW splits it, and the way of writing
// arguments that those rules read back unchanged. They are plain text
// work, built everywhere so that every build tests and fuzzes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlan::os {

// The arguments of `line`, the program name first, as CommandLineToArgvW
// reads them. The program name ends at the first space or tab or, when it
// starts with a quote, at the next quote, backslashes and all. In the other
// arguments 2n backslashes before a quote are n and the quote opens or
// closes a quoted run, 2n+1 are n and a literal quote, other backslashes
// are literal, and a quote right after the one that closed a run is
// literal. An empty line holds no arguments: CommandLineToArgvW names the
// running program then, which only the host knows.
//
// Windows splits the line in UTF-16, and so does the program, so that an
// argument is turned into UTF-8 after quotes have come out of it, as the
// system's own splitting would: the narrow form serves text that already
// is UTF-8. Every character the rules look at is ASCII, so both split
// alike.
template <class Char>
std::vector<std::basic_string<Char>> SplitWindowsCommandLine(std::basic_string_view<Char> line);

extern template std::vector<std::string> SplitWindowsCommandLine(std::string_view line);
extern template std::vector<std::wstring> SplitWindowsCommandLine(std::wstring_view line);

// Appends `arg` to `line` as an argument that SplitWindowsCommandLine, and
// the C runtime, read back as written.
void AppendWindowsArgument(std::string& line, std::string_view arg);

// `args` written one after the other, a space between. The first reads
// back as the program name too, as long as it holds no quote and, when it
// holds a space or tab, does not end in a backslash: a file's name never
// does.
std::string JoinWindowsArguments(const std::vector<std::string>& args);

}  // namespace vorlan::os
