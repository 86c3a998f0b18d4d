// Parts of the host's process runner that tests reach directly.
#pragma once

#include <sys/types.h>

#include <string_view>

#include "base/error.h"
#include "base/io.h"

namespace vorlan::os::posix {

// Copies what `fd` gives to `writer` as a child's output pipe is copied,
// until the end, and closes it: the first failure of a read or of the
// writer.
Status DrainOutput(int fd, Writer& writer);

// write(2) to a pipe whose reader may have gone: -1 with EPIPE then, and
// the SIGPIPE it raised is taken rather than left to kill the program.
ssize_t WriteWithoutSigpipe(int fd, std::string_view data);

}  // namespace vorlan::os::posix
