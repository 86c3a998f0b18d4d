/*
 * Finds the running executable through the /proc/self/exe link and names the system.
 */
#include <limits.h>
#include <unistd.h>

#include <string>

#include "os/host.h"

namespace vorlan::os {

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink adds no terminating zero, so the length bounds the string.
  if (length <= 0) return "";
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::string_view OperatingSystem() { return "linux"; }

}  // namespace vorlan::os
