#include "tests/support/codex_environment.h"

#include <filesystem>

namespace vorlan::test_support {

std::string CodexTempDir(const std::string& scratch) {
  const std::string dir = scratch + "/tmp";
  std::filesystem::create_directories(dir);
  return dir;
}

std::vector<std::string> CodexEnvironment(const std::string& home, const std::string& codex_home,
                                          const std::string& scratch) {
  return {"HOME=" + home, "CODEX_HOME=" + codex_home, "PATH=/usr/local/bin:/usr/bin:/bin",
          "TMPDIR=" + CodexTempDir(scratch)};
}

}  // namespace vorlan::test_support
