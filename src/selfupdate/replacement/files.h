// File steps that the hand-off and the swap share.
#pragma once

#include "base/error.h"
#include "os/file_system.h"

namespace vorlan::selfupdate {

// Copies the rest of `source` into `copy`, flushes `copy` to stable
// storage and closes it. The copy's or the flush's failure comes first,
// then the close's.
Status copyToStableFile(os::File& source, os::File& copy);

}  // namespace vorlan::selfupdate
