/*
 * Makes a pipe whose ends both close on exec, returning 0 or an errno value; on failure neither
 * end stays open.
 */
#include "os/posix/portable_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace vorlan::os::posix::portable {

int MakePipe(int ends[2]) {
  if (::pipe(ends) != 0) return errno;
  for (int i = 0; i < 2; ++i) {
    if (::fcntl(ends[i], F_SETFD, FD_CLOEXEC) != 0) {
      const int failure = errno;
      ::close(ends[0]);
      ::close(ends[1]);
      return failure;
    }
  }
  return 0;
}

}  // namespace vorlan::os::posix::portable
