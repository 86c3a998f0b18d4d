// The portable ways of system_calls.h, for systems that lack the calls
// (macOS) and for the Linux test build that takes them instead
// (VORLAN_POSIX_FALLBACKS), so that the Linux suite runs them too.
#pragma once

namespace vorlan::os::posix::portable {

// What OpenExitDescriptor gives where the system has no such descriptor.
inline constexpr int kNoExitDescriptor = -1;

// pipe, then close-on-exec on each end. Another thread's spawn in between
// could inherit the ends, but every spawn closes what it did not ask for.
int MakePipe(int ends[2]);

}  // namespace vorlan::os::posix::portable
