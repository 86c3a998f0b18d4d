/*
 * Turns a read's not-found error into an empty optional, so a missing file stays distinct from an
 * empty one; other errors pass through.
 */
#include "codex/config_file.h"

namespace vorlan::codex {

Result<std::optional<std::string>> readConfigFile(const platform::FileSystem& files,
                                                  std::string_view path) {
  Result<std::string> content = platform::ReadFile(files, path);
  if (content) return std::optional<std::string>(std::move(*content));
  if (Is(content.error(), ErrorCode::kNotFound)) return std::optional<std::string>();
  return content.error();
}

}  // namespace vorlan::codex
