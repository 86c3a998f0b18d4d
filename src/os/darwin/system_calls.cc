#include <errno.h>
#include <stdio.h>

#include "os/posix/portable_calls.h"
#include "os/posix/system_calls.h"

namespace vorlan::os::posix {

// macOS has no process descriptor that poll understands.
int OpenExitDescriptor(pid_t) { return portable::kNoExitDescriptor; }

std::optional<int> RenameNoReplaceAtOnce(const char* from, const char* to) {
  if (::renamex_np(from, to, RENAME_EXCL) == 0) return 0;
  // File systems without the flag (some network and FAT ones) answer ENOTSUP.
  if (errno == ENOTSUP || errno == EINVAL) return std::nullopt;
  return errno;
}

// Every descriptor that no file action names is closed in the child; the
// three streams are named by AddStream.
int AddCloseFrom(posix_spawn_file_actions_t*, short* spawn_flags, int) {
  *spawn_flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
  return 0;
}

int AddStream(posix_spawn_file_actions_t* actions, int from, int to) {
  // Under POSIX_SPAWN_CLOEXEC_DEFAULT a descriptor already in its place is
  // kept by naming it; a dup2 onto itself would not be one to keep.
  if (from == to) return ::posix_spawn_file_actions_addinherit_np(actions, to);
  return ::posix_spawn_file_actions_adddup2(actions, from, to);
}

int MakePipe(int ends[2]) { return portable::MakePipe(ends); }

}  // namespace vorlan::os::posix
