#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "base/paths.h"
#include "os/host.h"
#include "os/native_error.h"

namespace vorlan::os {

std::string GetEnv(std::string_view name) {
  const char* value = ::getenv(std::string(name).c_str());
  return value == nullptr ? "" : value;
}

std::string HomeDirectory() {
  if (std::string home = GetEnv("HOME"); !home.empty()) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
    return entry->pw_dir;
  }
  return "";
}

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "";
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::string_view OperatingSystem() {
#if defined(__APPLE__)
  return "darwin";
#else
  return "linux";
#endif
}

Result<std::string> AbsolutePath(std::string_view path) {
  if (paths::IsAbs(path)) return paths::Clean(path);
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return SystemError("getwd", ".", errno);
  return paths::Join(buffer, path);
}

}  // namespace vorlan::os
