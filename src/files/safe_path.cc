#include "files/safe_path.h"

#include <optional>
#include <string>

#include "base/format.h"
#include "base/paths.h"
#include "os/host.h"

namespace vorlan::files {
namespace {

// Whether `dir` is the user's home directory or one above it: levels of
// the system's, such as /home leading to /var/home on Fedora's atomic
// desktops. Below the home directory every level is the user's to make.
bool onHomePath(const std::string& dir) {
  const std::string home = os::HomeDirectory();
  if (home.empty()) return false;
  const Result<std::string> absolute_home = os::AbsolutePath(home);
  const Result<std::string> absolute_dir = os::AbsolutePath(dir);
  if (!absolute_home || !absolute_dir) return false;
  const std::optional<std::string> down = paths::Rel(*absolute_dir, *absolute_home);
  return down && *down != ".." && !down->starts_with(std::string("..") + paths::Separator());
}

// A real directory, or, on the home path only, a link to one that root
// owns: nobody else can plant root's links, but below the home directory
// the guards refuse every link, whoever runs the program (for root every
// link is root's).
bool isSafeDirectory(const os::FileSystem& files, const std::string& dir,
                     const os::FileInfo& info) {
  if (info.Type == os::FileType::kDirectory) return true;
  if (info.Type != os::FileType::kSymlink || !info.OwnedBySystem || !onHomePath(dir)) {
    return false;
  }
  const Result<os::FileInfo> led_to = files.Stat(dir);
  return led_to && led_to->Type == os::FileType::kDirectory;
}

Status requireSafeDirectory(const os::FileSystem& files, const std::string& dir) {
  VORLAN_TRY_ASSIGN(const os::FileInfo info, files.Lstat(dir));
  if (!isSafeDirectory(files, dir, info)) return Errorf("unsafe directory component: %s", dir);
  return Ok();
}

}  // namespace

Status EnsurePrivateDirectoryTree(const os::FileSystem& files, std::string_view root,
                                  std::string_view dir, os::FileMode mode) {
  VORLAN_TRY_ASSIGN(const std::string absolute_root, os::AbsolutePath(root));
  VORLAN_TRY_ASSIGN(const std::string absolute_dir, os::AbsolutePath(dir));
  const std::optional<std::string> relative = paths::Rel(absolute_root, absolute_dir);
  const char separator = paths::Separator();
  // With root /a, the directory /x gives "../x" and is refused. The separator is part of the test
  // so that a child named "..x" still passes.
  if (!relative || *relative == ".." || relative->starts_with(std::string("..") + separator)) {
    return Errorf("directory %s is outside %s", absolute_dir, absolute_root);
  }
  VORLAN_TRY(os::MkdirAll(files, absolute_root, mode));
  VORLAN_TRY(requireSafeDirectory(files, absolute_root));
  if (*relative == ".") return Ok();

  std::string current = absolute_root;
  std::string_view rest = *relative;
  while (!rest.empty()) {
    const std::size_t slash = rest.find(separator);
    const std::string_view element = rest.substr(0, slash);
    // For "b/c" the first pass takes "b" and leaves "c"; the second finds no separator, takes "c"
    // and ends the loop.
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (element.empty() || element == ".") continue;
    current = paths::Join(current, element);
    VORLAN_TRY_ASSIGN(const std::optional<os::FileInfo> existing,
                      os::LstatIfExists(files, current));
    if (!existing) {
      // Somebody else may create the level between the lookup and this call. That is no error
      // here, because the check below judges whatever now stands there.
      if (Status made = files.Mkdir(current, mode);
          !made && !Is(made.error(), ErrorCode::kExists)) {
        return made;
      }
    }
    VORLAN_TRY(requireSafeDirectory(files, current));
  }
  return Ok();
}

Status ensureSafeTargetDirectory(const os::FileSystem& files, std::string_view target) {
  // For /a/b/f the parent is /a/b and the root /a, so both levels are checked.
  const std::string parent = paths::Dir(target);
  VORLAN_TRY(EnsurePrivateDirectoryTree(files, paths::Dir(parent), parent, 0700));
  return requireSafeDirectory(files, parent);
}

Status RejectSymlinkTarget(const os::FileSystem& files, std::string_view path) {
  VORLAN_TRY_ASSIGN(const std::optional<os::FileInfo> info, os::LstatIfExists(files, path));
  if (info && info->Type != os::FileType::kRegular) return os::NotRegularFileError(path);
  return Ok();
}

}  // namespace vorlan::files
