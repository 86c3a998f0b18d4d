// What the helper's swap works with. The program uses the defaults; tests
// hand in a failing file system and shorter waits.
#pragma once

#include <chrono>

#include "base/duration.h"
#include "os/file_system.h"

namespace vorlan::selfupdate {

struct ReplacementOptions {
  const os::FileSystem* Files = &os::HostFileSystem();
  // Between two attempts to move a locked target aside.
  Duration RetryInterval = std::chrono::milliseconds(100);
  // How long the new executable may take to answer "version".
  Duration VerifyLimit = std::chrono::seconds(10);
};

}  // namespace vorlan::selfupdate
