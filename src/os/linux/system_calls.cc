#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "os/posix/system_calls.h"

namespace vorlan::os::posix {

int OpenExitDescriptor(pid_t pid) {
  // Kernels before 5.3 answer ENOSYS; the descriptor is close-on-exec.
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

std::optional<int> RenameNoReplaceAtOnce(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  // File systems without the flag answer EINVAL, old kernels ENOSYS.
  if (errno == EINVAL || errno == ENOSYS) return std::nullopt;
  return errno;
}

int AddCloseFrom(posix_spawn_file_actions_t* actions, int lowest) {
  return ::posix_spawn_file_actions_addclosefrom_np(actions, lowest);
}

}  // namespace vorlan::os::posix
