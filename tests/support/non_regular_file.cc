#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace vorlan::test_support {

void MakeLinkOrDirectory(const std::string& target, const std::string& path) {
  if (HostMakesSymlinks()) {
    ASSERT_TRUE(MakeSymlink(target, path)) << "symlink " << path;
  } else {
    MakeDirectory(path);
  }
}

}  // namespace vorlan::test_support
