// Test support: command lines and the arguments CommandLineToArgvW reads
// from them, for the portable tests of the splitter and for the Windows
// test that holds the splitter to the system's own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::os::test_support {

struct WindowsCommandLine {
  std::string Line;
  std::vector<std::string> Args;
};

inline const std::vector<WindowsCommandLine>& WindowsCommandLines() {
  static const std::vector<WindowsCommandLine> lines = {
      {"", {}},
      {"prog", {"prog"}},
      {"prog a b", {"prog", "a", "b"}},
      {"prog  a\t\tb \t", {"prog", "a", "b"}},
      {" a b", {"", "a", "b"}},  // a leading blank ends an empty program name
      {"\t", {""}},
      {R"("C:\Program Files\v.exe" a)", {R"(C:\Program Files\v.exe)", "a"}},
      // The program name keeps its backslashes and ends at the next quote.
      {R"("C:\dir\"x y)", {R"(C:\dir\)", "x", "y"}},
      {R"(C:\a\"b" c)", {R"(C:\a\"b")", "c"}},
      {R"("p"a)", {"p", "a"}},
      {R"("name never closed)", {"name never closed"}},
      // Backslashes are literal unless a quote follows them.
      {R"(p a\b a\\b a\)", {"p", R"(a\b)", R"(a\\b)", R"(a\)"}},
      {R"(p a\\"b c")", {"p", R"(a\b c)"}},
      {R"(p a\"b)", {"p", R"(a"b)"}},
      {R"(p a\\\"b)", {"p", R"(a\"b)"}},
      {R"(p "end\\" x)", {"p", R"(end\)", "x"}},
      {R"(p "a b" "" "a b"c d)", {"p", "a b", "", "a bc", "d"}},
      {R"(p "open to the end)", {"p", "open to the end"}},
      {R"(p a""b)", {"p", "ab"}},
      // A quote right after the one that closed a run is literal, and the
      // text goes on unquoted.
      {R"(p "a""b c")", {"p", R"(a"b)", "c"}},
      {R"(p """a b)", {"p", R"("a)", "b"}},
      {R"(p """" x)", {"p", R"(" x)"}},
      {R"(p "a"\"b" c)", {"p", R"(a"b c)"}},
      {R"(p "a""\"b)", {"p", R"(a""b)"}},
      // Only spaces and tabs part arguments; any other byte is text.
      {"p a\nb é \"中 文\"", {"p", "a\nb", "é", "中 文"}},
  };
  return lines;
}

// Every text up to `length` long over the characters the rules look at,
// and one they do not.
inline std::vector<std::string> EveryShortText(std::size_t length) {
  std::vector<std::string> all = {""};
  for (std::size_t from = 0; all.back().size() < length;) {
    for (const std::size_t to = all.size(); from < to; ++from) {
      for (const char c : std::string_view("a \t\"\\")) all.push_back(all[from] + c);
    }
  }
  return all;
}

}  // namespace vorlan::os::test_support
