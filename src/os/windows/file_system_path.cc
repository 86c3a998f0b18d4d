#include <string>

#include "base/paths.h"
#include "os/windows/file_system_internal.h"
#include "os/windows/wide.h"

namespace vorlan::os::windows {
namespace {

constexpr std::string_view kVerbatim = R"(\\?\)";
constexpr std::string_view kVerbatimUnc = R"(\\?\UNC\)";

}  // namespace

std::wstring NativePath(std::string_view path) {
  // CreateDirectoryW's limit, a little below MAX_PATH, serves every call.
  constexpr std::size_t kPlainLimit = MAX_PATH - 12;
  if (path.size() < kPlainLimit || !paths::IsAbs(path, paths::Style::kWindows) ||
      path.starts_with(kVerbatim) || path.starts_with(R"(\\.\)")) {
    return Widen(path);
  }
  const std::string clean = paths::Clean(path, paths::Style::kWindows);
  if (clean.starts_with(R"(\\)")) return Widen(std::string(kVerbatimUnc) + clean.substr(2));
  return Widen(std::string(kVerbatim) + clean);
}

std::string WithoutVerbatimPrefix(std::wstring_view path) {
  const std::string text = Narrow(path);
  if (text.starts_with(kVerbatimUnc)) return R"(\\)" + text.substr(kVerbatimUnc.size());
  // A drive path; a volume GUID path has no shorter form and stays as it is.
  if (text.starts_with(kVerbatim) && text.size() >= 6 && text[5] == ':') {
    return text.substr(kVerbatim.size());
  }
  return text;
}

}  // namespace vorlan::os::windows
