#include "os/windows_command_line.h"

namespace vorlan::os {
namespace {

template <class Char>
bool isSpaceOrTab(Char c) {
  return c == Char(' ') || c == Char('\t');
}

// The program name is a file's name, which holds no quote: nothing in it
// is escaped. Returns where the arguments after it may start.
template <class Char>
std::size_t SplitProgramName(std::basic_string_view<Char> line, std::basic_string<Char>& name) {
  if (line.front() == Char('"')) {
    const std::size_t close = line.find(Char('"'), 1);
    if (close == line.npos) {
      name = line.substr(1);
      return line.size();
    }
    name = line.substr(1, close - 1);
    return close + 1;
  }
  std::size_t end = 0;
  while (end < line.size() && !isSpaceOrTab(line[end])) ++end;
  name = line.substr(0, end);
  return end;
}

// Reads the argument that starts at `at` into `arg`; returns where it ends.
template <class Char>
std::size_t SplitArgument(std::basic_string_view<Char> line, std::size_t at,
                          std::basic_string<Char>& arg) {
  bool quoted = false;
  bool just_closed = false;  // the last character closed a quoted run
  std::size_t backslashes = 0;
  for (; at < line.size() && (quoted || !isSpaceOrTab(line[at])); ++at) {
    const Char c = line[at];
    if (c == Char('\\')) {
      ++backslashes;
      just_closed = false;
      continue;
    }
    if (c != Char('"')) {
      arg.append(backslashes, Char('\\'));
      arg += c;
      backslashes = 0;
      just_closed = false;
      continue;
    }
    arg.append(backslashes / 2, Char('\\'));
    const bool escaped = backslashes % 2 == 1;
    backslashes = 0;
    if (escaped || just_closed) {
      arg += c;
      just_closed = false;
    } else {
      just_closed = quoted;
      quoted = !quoted;
    }
  }
  arg.append(backslashes, Char('\\'));
  return at;
}

}  // namespace

template <class Char>
std::vector<std::basic_string<Char>> SplitWindowsCommandLine(std::basic_string_view<Char> line) {
  std::vector<std::basic_string<Char>> args;
  if (line.empty()) return args;
  std::size_t at = SplitProgramName(line, args.emplace_back());
  while (true) {
    while (at < line.size() && isSpaceOrTab(line[at])) ++at;
    if (at == line.size()) return args;
    at = SplitArgument(line, at, args.emplace_back());
  }
}

template std::vector<std::string> SplitWindowsCommandLine(std::string_view line);
template std::vector<std::wstring> SplitWindowsCommandLine(std::wstring_view line);

void AppendWindowsArgument(std::string& line, std::string_view arg) {
  if (arg.empty()) {
    // Without the quotes an empty argument would vanish among the blanks around it.
    line += "\"\"";
    return;
  }
  if (arg.find_first_of(" \t\"\\") == std::string_view::npos) {
    line += arg;
    return;
  }
  const bool quote = arg.find_first_of(" \t") != std::string_view::npos;
  if (quote) line += '"';
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
    } else {
      // The n backslashes are already in `line`, so n + 1 more make the 2n + 1 that read back as n
      // and a literal quote: `a\"b` is written `a\\\"b`.
      if (c == '"') line.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    line += c;
  }
  if (quote) {
    // Doubling the trailing run keeps the closing quote a delimiter: `a b\` becomes `"a b\\"`.
    line.append(backslashes, '\\');
    line += '"';
  }
}

std::string JoinWindowsArguments(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) {
    if (!line.empty()) line += ' ';
    AppendWindowsArgument(line, arg);
  }
  return line;
}

}  // namespace vorlan::os
