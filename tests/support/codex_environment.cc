#include "tests/support/codex_environment.h"

#include <filesystem>

namespace vorlan::testing {

std::string CodexTempDirEntry(const std::string& scratch) {
  const std::string dir = scratch + "/tmp";
  std::filesystem::create_directories(dir);
  return "TMPDIR=" + dir;
}

std::vector<std::string> CodexEnvironment(const std::string& home, const std::string& codex_home,
                                          const std::string& scratch) {
  return {"HOME=" + home, "CODEX_HOME=" + codex_home, "PATH=/usr/local/bin:/usr/bin:/bin",
          CodexTempDirEntry(scratch)};
}

}  // namespace vorlan::testing
