// Calls that only some POSIX systems have, defined by each system's folder
// (linux/, darwin/). Where a call can also be missing at run time (an older
// kernel, a file system without the flag) it says so, and the POSIX code
// falls back to a portable way (portable_calls.h).
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <optional>

namespace vorlan::os::posix {

// A descriptor that turns readable when the child `pid` ends, or -1 when
// there is none to be had; the wait then polls for the exit instead.
int OpenExitDescriptor(pid_t pid);

// Moves `from` to `to` in one step unless `to` exists: 0 or the error
// number, nullopt when the system or the file system cannot do it so.
std::optional<int> RenameNoReplaceAtOnce(const char* from, const char* to);

// Makes the child close every descriptor from `lowest` up, so that those
// some library opened without close-on-exec stay ours: 0 or the error
// number. A system may do it by a file action or by a flag of the spawn,
// which it adds to `spawn_flags`.
int AddCloseFrom(posix_spawn_file_actions_t* actions, short* spawn_flags, int lowest);

// Puts descriptor `from` at `to` in the child, also when they are the
// same: 0 or the error number.
int AddStream(posix_spawn_file_actions_t* actions, int from, int to);

// A pipe whose two ends are closed on exec: 0 or the error number.
int MakePipe(int ends[2]);

}  // namespace vorlan::os::posix
