#include "files/safe_path.h"

#include <string>

#include "base/format.h"
#include "base/paths.h"
#include "os/host.h"

namespace vorlan::files {
namespace {

bool isRealDirectory(const os::FileInfo& info) { return info.type == os::FileType::kDirectory; }

Status requireRealDirectory(const os::FileSystem& files, const std::string& dir) {
  VORLAN_TRY_ASSIGN(const os::FileInfo info, files.Lstat(dir));
  if (!isRealDirectory(info)) return Errorf("unsafe directory component: %s", dir);
  return Ok();
}

}  // namespace

Status EnsurePrivateDirectoryTree(const os::FileSystem& files, std::string_view root,
                                  std::string_view dir, os::FileMode mode) {
  VORLAN_TRY_ASSIGN(const std::string absolute_root, os::AbsolutePath(root));
  VORLAN_TRY_ASSIGN(const std::string absolute_dir, os::AbsolutePath(dir));
  const std::optional<std::string> relative = paths::Rel(absolute_root, absolute_dir);
  if (!relative || *relative == ".." || relative->starts_with("../")) {
    return Errorf("directory %s is outside %s", absolute_dir, absolute_root);
  }
  VORLAN_TRY(os::MkdirAll(files, absolute_root, mode));
  VORLAN_TRY(requireRealDirectory(files, absolute_root));
  if (*relative == ".") return Ok();

  std::string current = absolute_root;
  std::string_view rest = *relative;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view element = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (element.empty() || element == ".") continue;
    current = paths::Join(current, element);
    VORLAN_TRY_ASSIGN(const std::optional<os::FileInfo> existing,
                      os::LstatIfExists(files, current));
    if (!existing) {
      if (Status made = files.Mkdir(current, mode);
          !made && !Is(made.error(), ErrorCode::kExists)) {
        return made;
      }
    }
    VORLAN_TRY(requireRealDirectory(files, current));
  }
  return Ok();
}

Status ensureSafeTargetDirectory(const os::FileSystem& files, std::string_view target) {
  const std::string parent = paths::Dir(target);
  VORLAN_TRY(EnsurePrivateDirectoryTree(files, paths::Dir(parent), parent, 0700));
  return requireRealDirectory(files, parent);
}

Status RejectSymlinkTarget(const os::FileSystem& files, std::string_view path) {
  VORLAN_TRY_ASSIGN(const std::optional<os::FileInfo> info, os::LstatIfExists(files, path));
  if (info && info->type != os::FileType::kRegular) {
    return Errorf("target is not a regular file: %s", path);
  }
  return Ok();
}

}  // namespace vorlan::files
