#include <mach-o/dyld.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "os/host.h"

namespace vorlan::os {

std::string ExecutablePath() {
  uint32_t size = 0;
  ::_NSGetExecutablePath(nullptr, &size);
  std::vector<char> buffer(size + 1);
  if (::_NSGetExecutablePath(buffer.data(), &size) != 0) return "";
  // The path the program was started by, which may name a link or hold
  // "..": the file itself, as Linux gives it.
  char* resolved = ::realpath(buffer.data(), nullptr);
  if (resolved == nullptr) return "";
  std::string path(resolved);
  ::free(resolved);
  return path;
}

std::string_view OperatingSystem() { return "darwin"; }

}  // namespace vorlan::os
