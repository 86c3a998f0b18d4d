// Windows hands a child one string, which the child splits itself: these
// are the two ways of writing it that the program's children read back.
#include <string>

#include "base/format.h"
#include "base/paths.h"
#include "base/text.h"
#include "os/windows/process_internal.h"
#include "os/windows/wide.h"
#include "os/windows_command_line.h"

namespace vorlan::os::windows {
namespace {

// cmd.exe reads its line before the batch file does: outside quotes `&`,
// `|`, `<`, `>` and `^` are its own, and `%NAME%` is expanded even inside
// them. So every argument is quoted, which cmd.exe cannot be made to leave
// without a quote of the argument's own, and every `%` becomes
// `%%cd:~,%`: cmd.exe keeps a `%` that names no variable and then reads
// `%cd:~,%` as an empty piece of the current directory, so no text of the
// argument can join a `%` to a name. `!` stays literal as the line turns
// delayed expansion off.
Error Unsafe(std::string_view arg, std::string_view program) {
  return Errorf("argument %q cannot be passed safely to %s", arg, program);
}

Status AppendBatchArgument(std::string& line, std::string_view arg, std::string_view script) {
  if (arg.find_first_of(std::string_view("\"\n\r\0", 4)) != std::string_view::npos) {
    return Unsafe(arg, script);
  }
  line += '"';
  std::size_t backslashes = 0;
  for (const char c : arg) {
    backslashes = c == '\\' ? backslashes + 1 : 0;
    if (c == '%') line += "%%cd:~,";
    line += c;
  }
  // The batch file hands its arguments on, quotes and all, to programs
  // that read a backslash before the closing quote as escaping it.
  line.append(backslashes, '\\');
  line += '"';
  return Ok();
}

}  // namespace

bool IsBatchFile(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = path.substr(dot);
  return text::EqualFold(extension, ".bat") || text::EqualFold(extension, ".cmd");
}

std::wstring CommandLine(const std::vector<std::string>& argv) {
  return Widen(JoinWindowsArguments(argv));
}

Result<std::wstring> BatchCommandLine(std::string_view interpreter, std::string_view script,
                                      const std::vector<std::string>& args) {
  std::string line;
  AppendWindowsArgument(line, interpreter);
  // /d skips the AutoRun commands of the registry; /s makes cmd.exe drop
  // exactly the outer pair of quotes and run the rest as written.
  line += " /d /v:off /s /c \"";
  VORLAN_TRY(AppendBatchArgument(line, script, script));
  for (const std::string& arg : args) {
    line += ' ';
    VORLAN_TRY(AppendBatchArgument(line, arg, script));
  }
  line += '"';
  return Widen(line);
}

Result<std::wstring> DelayedRemovalCommandLine(std::string_view interpreter,
                                               std::string_view pinger, std::string_view path) {
  if (!paths::IsAbs(path, paths::Style::kWindows)) {
    return Errorf("remove %s after exit: path is not absolute", path);
  }
  // No file name holds these: del reads the first five as patterns that
  // may match other files, and the rest cannot be quoted.
  if (path.find_first_of(std::string_view("*?<>|\"\n\r\0", 9)) != std::string_view::npos) {
    return Unsafe(path, interpreter);
  }
  std::string line;
  AppendWindowsArgument(line, interpreter);
  // The switches of a batch file's line; the script, between the outer
  // quotes, runs as written.
  line += " /d /v:off /s /c \"";
  VORLAN_TRY(AppendBatchArgument(line, pinger, interpreter));
  line += " -n 2 127.0.0.1 >nul & del /f /q ";
  VORLAN_TRY(AppendBatchArgument(line, path, interpreter));
  line += '"';
  return Widen(line);
}

}  // namespace vorlan::os::windows
