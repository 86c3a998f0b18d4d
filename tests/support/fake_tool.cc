#include "tests/support/fake_tool.h"

#include "tests/support/temp_dir.h"

namespace vorlan::test_support {

std::string WriteFakeTool(const std::string& dir, std::string_view name, std::string_view body) {
  const std::string path = dir + "/" + std::string(name);
  WriteFile(path, "#!/bin/sh\n" + std::string(body) + "\n", 0755);
  return path;
}

}  // namespace vorlan::test_support
