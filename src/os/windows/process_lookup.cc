// Finding a program as Windows finds it: the directories of PATH, each
// tried with the extensions of PATHEXT.
#include <windows.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "os/native_error.h"
#include "os/windows/process_internal.h"
#include "os/windows/wide.h"

namespace vorlan::os::windows {
namespace {

Error ExecError(std::string_view name, std::string_view reason, ErrorCode code = ErrorCode::kNone) {
  return Error::WithCode(code, "exec: " + text::Quote(name) + ": " + std::string(reason));
}

// The variable's value; "" when it is unset.
std::string EnvironmentValue(const wchar_t* name) {
  std::wstring value(256, L'\0');
  while (true) {
    const DWORD length =
        ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return "";
    if (length < value.size()) {
      value.resize(length);
      return Narrow(value);
    }
    value.resize(length);
  }
}

// Lower case, each with its dot, in the order given.
std::vector<std::string> Extensions() {
  const std::string configured = EnvironmentValue(L"PATHEXT");
  if (configured.empty()) return {".com", ".exe", ".bat", ".cmd"};
  std::vector<std::string> extensions;
  std::size_t start = 0;
  while (start <= configured.size()) {
    std::size_t end = configured.find(';', start);
    if (end == std::string::npos) end = configured.size();
    std::string extension = text::ToLowerForMatch(configured.substr(start, end - start));
    if (!extension.empty()) {
      if (extension.front() != '.') extension.insert(0, ".");
      extensions.push_back(std::move(extension));
    }
    start = end + 1;
  }
  return extensions;
}

// PATH's entries; a quoted stretch may hold the separator, and the quotes
// go.
std::vector<std::string> SearchDirectories() {
  const std::string search = EnvironmentValue(L"PATH");
  std::vector<std::string> directories;
  if (search.empty()) return directories;
  std::string current;
  bool quoted = false;
  for (const char c : search) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      directories.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  directories.push_back(std::move(current));
  return directories;
}

// Why `path` cannot be run, or nothing when it is a file.
std::optional<NativeError> Unusable(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastNativeError();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return NativeErrorOf(ERROR_ACCESS_DENIED);
  return std::nullopt;
}

bool HasExtension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::size_t separator = path.find_last_of(":\\/");
  return separator == std::string_view::npos || separator < dot;
}

// `path` itself when it has an extension, else or then `path` with each
// extension in turn; the reason of a miss is that of `path` itself.
std::expected<std::string, NativeError> FirstRunnable(const std::string& path,
                                                      const std::vector<std::string>& extensions) {
  NativeError reason = NativeErrorOf(ERROR_FILE_NOT_FOUND);
  if (HasExtension(path)) {
    const std::optional<NativeError> unusable = Unusable(path);
    if (!unusable) return path;
    reason = *unusable;
  }
  for (const std::string& extension : extensions) {
    if (!Unusable(path + extension)) return path + extension;
  }
  return std::unexpected(reason);
}

}  // namespace

Result<std::string> FindExecutable(std::string_view name) {
  const std::vector<std::string> extensions = Extensions();
  if (name.find_first_of(":\\/") != std::string_view::npos) {
    const std::string path(name);
    auto found = FirstRunnable(path, extensions);
    if (!found) return ExecError(name, SystemError("stat", path, found.error()).Message());
    return *found;
  }
  for (std::string& directory : SearchDirectories()) {
    // An empty entry would be the working directory, which is searched
    // only when PATH names it.
    if (directory.empty()) continue;
    auto found = FirstRunnable(paths::Join(directory, name, paths::Style::kWindows), extensions);
    if (!found) continue;
    if (!paths::IsAbs(*found, paths::Style::kWindows)) {
      return ExecError(name, "cannot run executable found relative to current directory");
    }
    return *found;
  }
  return ExecError(name, "executable file not found in %PATH%", ErrorCode::kExecutableNotFound);
}

}  // namespace vorlan::os::windows
