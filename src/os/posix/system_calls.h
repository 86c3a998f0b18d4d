// Calls that only some POSIX systems have, defined by each system's folder
// (linux/). Where a call can also be missing at run time (an older kernel,
// a file system without the flag) it says so, and the POSIX code falls back
// to a portable way.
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
// number.
int AddCloseFrom(posix_spawn_file_actions_t* actions, int lowest);

}  // namespace vorlan::os::posix
