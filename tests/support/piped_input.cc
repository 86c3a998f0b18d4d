#include "tests/support/piped_input.h"

#include <unistd.h>

namespace vorlan::test_support {

std::unique_ptr<os::OsFile> PipedInput(std::string_view input) {
  int fds[2];
  if (::pipe(fds) != 0) return nullptr;
  os::OsFile write_end(fds[1], os::OsFile::Ownership::kOwned);
  if (!write_end.Write(input)) return nullptr;
  return std::make_unique<os::OsFile>(fds[0], os::OsFile::Ownership::kOwned);
}

}  // namespace vorlan::test_support
