#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "os/posix/portable_calls.h"
#include "os/posix/system_calls.h"

namespace vorlan::os::posix {
namespace {

// A test build may take the portable ways that other systems need instead.
constexpr bool kPortable = VORLAN_POSIX_FALLBACKS;

}  // namespace

int OpenExitDescriptor(pid_t pid) {
  if constexpr (kPortable) return portable::kNoExitDescriptor;
  // Kernels before 5.3 answer ENOSYS; the descriptor is close-on-exec.
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

std::optional<int> RenameNoReplaceAtOnce(const char* from, const char* to) {
  if constexpr (kPortable) return std::nullopt;
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  // File systems without the flag answer EINVAL, old kernels ENOSYS.
  if (errno == EINVAL || errno == ENOSYS) return std::nullopt;
  return errno;
}

int AddCloseFrom(posix_spawn_file_actions_t* actions, short*, int lowest) {
  return ::posix_spawn_file_actions_addclosefrom_np(actions, lowest);
}

int AddStream(posix_spawn_file_actions_t* actions, int from, int to) {
  // glibc clears close-on-exec when the two are the same.
  return ::posix_spawn_file_actions_adddup2(actions, from, to);
}

int MakePipe(int ends[2]) {
  if constexpr (kPortable) return portable::MakePipe(ends);
  return ::pipe2(ends, O_CLOEXEC) == 0 ? 0 : errno;
}

}  // namespace vorlan::os::posix
