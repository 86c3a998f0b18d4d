/*
 * Picks the processor name from compiler macros; any other processor stops the build.
 */
#include "os/host.h"

namespace vorlan::os {

std::string_view Architecture() {
#if defined(__x86_64__) || defined(_M_X64)
  return "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "arm64";
#else
#error "no release is built for this processor"
#endif
}

}  // namespace vorlan::os
