// Test helper: rewrites one file through the store, switching between the
// two test versions, until it is killed.
#include <cstdio>

#include "files/filestore.h"
#include "files/testing/crash_contents.h"
#include "os/file_system.h"

int main(int argc, char** argv) {
  using namespace vorlan::files;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s TARGET\n", argv[0]);
    return 2;
  }
  const std::string versions[] = {test_support::CrashContent(0), test_support::CrashContent(1)};
  const vorlan::os::FileSystem& host = vorlan::os::HostFileSystem();
  const FileStore store(host, vorlan::Now);
  vorlan::Result<std::string> current = vorlan::os::ReadFile(host, argv[1]);
  int next = current && *current == versions[0] ? 1 : 0;
  while (true) {
    if (vorlan::Result<std::string> written = store.WriteWithBackup(argv[1], versions[next], 0600);
        !written) {
      std::fprintf(stderr, "%s\n", written.error().Message().c_str());
      return 1;
    }
    next = 1 - next;
  }
}
