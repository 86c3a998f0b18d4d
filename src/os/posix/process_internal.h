// Parts of the host's process runner that tests reach directly.
#pragma once

#include "base/error.h"
#include "base/io.h"

namespace vorlan::os::posix {

// Copies what `fd` gives to `writer` as a child's output pipe is copied,
// until the end, and closes it: the first failure of a read or of the
// writer.
Status DrainOutput(int fd, Writer& writer);

}  // namespace vorlan::os::posix
