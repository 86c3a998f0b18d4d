/*
 * Gives the program its arguments, environment, home directory and absolute paths from the POSIX
 * host.
 */
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "base/paths.h"
#include "os/host.h"
#include "os/native_error.h"

namespace vorlan::os {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

// An unset variable and an empty one both give "", so callers cannot tell them apart.
std::string GetEnv(std::string_view name) {
  const char* value = ::getenv(std::string(name).c_str());
  return value == nullptr ? "" : value;
}

Status SetEnv(std::string_view name, std::string_view value) {
  if (::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0) {
    return Error("setenv " + std::string(name) + ": " + LastNativeError().Text);
  }
  return Ok();
}

// An empty HOME counts as unset, and the user database is asked next; "" means that neither knew.
std::string HomeDirectory() {
  if (std::string home = GetEnv("HOME"); !home.empty()) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
    return entry->pw_dir;
  }
  return "";
}

Result<std::string> AbsolutePath(std::string_view path) {
  if (paths::IsAbs(path)) return paths::Clean(path);
  // A working directory whose path does not fit makes getcwd fail, and that error is returned.
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) {
    return SystemError("getwd", ".", LastNativeError());
  }
  return paths::Join(buffer, path);
}

}  // namespace vorlan::os
