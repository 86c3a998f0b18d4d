#include "os/host.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "base/paths.h"
#include "os/native_error.h"
#include "os/windows/host_internal.h"
#include "os/windows/wide.h"
#include "os/windows_command_line.h"

namespace vorlan::os {
namespace {

// Calls `fill(buffer, size)`, which returns the length written without the
// terminator, or the size it needs when `size` is too small (with the
// terminator, as most Win32 calls count), or 0 on failure; grows the
// buffer until the text fits. Empty on failure.
template <class Fill>
std::wstring GrowingCall(Fill fill) {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(std::max<std::size_t>(length, buffer.size() * 2));
  }
}

}  // namespace

namespace windows {

std::vector<std::string> ArgumentsOfCommandLine(std::wstring_view line) {
  if (line.empty()) return {ExecutablePath()};
  std::vector<std::string> args;
  // Split before narrowing, as the system itself would.
  for (const std::wstring& arg : SplitWindowsCommandLine(line)) args.push_back(Narrow(arg));
  return args;
}

}  // namespace windows

// Split here rather than by CommandLineToArgvW, which would load SHELL32,
// and its dependencies, into every start.
std::vector<std::string> ProgramArguments(int, char**) {
  return windows::ArgumentsOfCommandLine(::GetCommandLineW());
}

std::string GetEnv(std::string_view name) {
  const std::wstring wide_name = windows::Widen(name);
  return windows::Narrow(GrowingCall([&](wchar_t* buffer, DWORD size) {
    return ::GetEnvironmentVariableW(wide_name.c_str(), buffer, size);
  }));
}

Status SetEnv(std::string_view name, std::string_view value) {
  if (!::SetEnvironmentVariableW(windows::Widen(name).c_str(), windows::Widen(value).c_str())) {
    return Error("setenv " + std::string(name) + ": " + LastNativeError().Text);
  }
  return Ok();
}

std::string HomeDirectory() {
  if (std::string profile = GetEnv("USERPROFILE"); !profile.empty()) return profile;
  const std::string drive = GetEnv("HOMEDRIVE");
  const std::string path = GetEnv("HOMEPATH");
  if (drive.empty() || path.empty()) return "";
  return drive + path;
}

std::string ExecutablePath() {
  return windows::Narrow(GrowingCall([](wchar_t* buffer, DWORD size) {
    // A name cut short fills the buffer exactly; asking again with twice
    // the room settles it.
    return ::GetModuleFileNameW(nullptr, buffer, size);
  }));
}

std::string_view OperatingSystem() { return "windows"; }

Result<std::string> AbsolutePath(std::string_view path) {
  if (paths::IsAbs(path, paths::Style::kWindows)) return paths::Clean(path, paths::Style::kWindows);
  // GetFullPathNameW takes no empty name; the working directory is meant.
  const std::wstring relative = windows::Widen(path.empty() ? std::string_view(".") : path);
  const std::wstring full = GrowingCall([&](wchar_t* buffer, DWORD size) {
    return ::GetFullPathNameW(relative.c_str(), size, buffer, nullptr);
  });
  if (full.empty()) return SystemError("abs", path, LastNativeError());
  return paths::Clean(windows::Narrow(full), paths::Style::kWindows);
}

}  // namespace vorlan::os
