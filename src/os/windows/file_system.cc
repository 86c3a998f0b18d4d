#include "os/file_system.h"

// bcrypt.h needs the types of windows.h.
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <array>

#include "base/format.h"
#include "base/paths.h"
#include "os/native_error.h"
#include "os/windows/file_system_internal.h"
#include "os/windows/wide.h"

namespace vorlan::os {
namespace {

using windows::InfoOf;
using windows::kShareAll;
using windows::MakeFile;
using windows::NativePath;
using windows::UniqueHandle;

// Writers also read attributes: Chmod changes one of them.
constexpr DWORD kWriteAccess = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
// Creation never follows a link at the name: the link itself is what
// exists there.
constexpr DWORD kCreateFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
// How many random names to try before a directory full of them is
// reported as an error rather than tried forever.
constexpr int kTempAttempts = 10000;

HANDLE OpenPath(std::string_view path, DWORD access, DWORD disposition, DWORD flags) {
  return ::CreateFileW(NativePath(path).c_str(), access, kShareAll, nullptr, disposition, flags,
                       nullptr);
}

// The status of `path`, opened with `flags` (which decide whether a final
// link is followed).
Result<FileInfo> StatusOf(std::string_view op, std::string_view path, DWORD flags) {
  // Backup semantics let a directory be opened as well.
  flags |= FILE_FLAG_BACKUP_SEMANTICS;
  bool with_owner = true;
  UniqueHandle handle(OpenPath(path, FILE_READ_ATTRIBUTES | READ_CONTROL, OPEN_EXISTING, flags));
  if (!handle.valid() && ::GetLastError() == ERROR_ACCESS_DENIED) {
    // Some system files keep their security descriptor from everybody.
    with_owner = false;
    handle.Reset(OpenPath(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, flags));
  }
  if (!handle.valid()) return SystemError(op, path, LastNativeError());
  return InfoOf(handle.get(), op, path, with_owner);
}

struct FileIdentity {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  DWORD attributes = 0;
  bool SameFile(const FileIdentity& other) const {
    return volume == other.volume && index_high == other.index_high && index_low == other.index_low;
  }
};

Result<FileIdentity> IdentityOf(HANDLE handle, std::string_view path) {
  BY_HANDLE_FILE_INFORMATION data{};
  if (!::GetFileInformationByHandle(handle, &data)) {
    return SystemError("stat", path, LastNativeError());
  }
  return FileIdentity{data.dwVolumeSerialNumber, data.nFileIndexHigh, data.nFileIndexLow,
                      data.dwFileAttributes};
}

// Six letters and digits, as IsTempName expects.
Result<std::string> TempSuffix() {
  static constexpr std::string_view kAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::array<UCHAR, 6> random{};
  const NTSTATUS status = ::BCryptGenRandom(
      nullptr, random.data(), static_cast<ULONG>(random.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (!BCRYPT_SUCCESS(status)) {
    return Errorf("read random bytes: BCrypt status %d", static_cast<std::uint32_t>(status));
  }
  std::string suffix;
  for (const UCHAR byte : random) suffix.push_back(kAlphabet[byte % kAlphabet.size()]);
  return suffix;
}

class WindowsFileSystem final : public FileSystem {
 public:
  Result<FileInfo> Lstat(std::string_view path) const override {
    return StatusOf("lstat", path, FILE_FLAG_OPEN_REPARSE_POINT);
  }

  Result<FileInfo> Stat(std::string_view path) const override { return StatusOf("stat", path, 0); }

  Result<std::unique_ptr<File>> OpenForReading(std::string_view path) const override {
    const std::string name(path);
    // The entry itself, whatever it is: a link or a directory is refused
    // before anything is read.
    UniqueHandle handle(OpenPath(name, GENERIC_READ, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
    if (!handle.valid()) return SystemError("open", name, LastNativeError());
    VORLAN_TRY_ASSIGN(const FileInfo info, InfoOf(handle.get(), "stat", name, false));
    if (info.Type != FileType::kRegular) return NotRegularFileError(name);
    VORLAN_TRY_ASSIGN(const FileIdentity opened, IdentityOf(handle.get(), name));
    if ((opened.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // Reparse points that are no links (cloud placeholders, deduplicated
      // files) keep their content behind a filter, which a handle to the
      // point itself bypasses. The file is opened again through it, and
      // must still be the same file.
      UniqueHandle through(OpenPath(name, GENERIC_READ, OPEN_EXISTING, 0));
      if (!through.valid()) return SystemError("open", name, LastNativeError());
      VORLAN_TRY_ASSIGN(const FileIdentity reopened, IdentityOf(through.get(), name));
      if (!reopened.SameFile(opened)) return NotRegularFileError(name);
      handle.Reset(through.Release());
    }
    return MakeFile(handle.Release(), name);
  }

  Result<std::unique_ptr<File>> CreateTemp(std::string_view dir,
                                           std::string_view prefix) const override {
    const std::string pattern = paths::Join(dir, std::string(prefix) + "*");
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
      VORLAN_TRY_ASSIGN(const std::string suffix, TempSuffix());
      std::string name = paths::Join(dir, std::string(prefix) + suffix);
      const HANDLE handle = OpenPath(name, kWriteAccess, CREATE_NEW, kCreateFlags);
      if (handle != INVALID_HANDLE_VALUE) return MakeFile(handle, std::move(name));
      const NativeError failure = LastNativeError();
      if (failure.Code != ErrorCode::kExists) return SystemError("open", pattern, failure);
    }
    return SystemError("open", pattern, NativeErrorOf(ERROR_FILE_EXISTS));
  }

  Result<std::unique_ptr<File>> CreateExclusive(std::string_view path,
                                                FileMode mode) const override {
    const std::string name(path);
    // A file made read-only still takes writes through the handle that
    // made it.
    const DWORD flags = (mode & 0200) != 0 ? kCreateFlags : kCreateFlags | FILE_ATTRIBUTE_READONLY;
    const HANDLE handle = OpenPath(name, kWriteAccess, CREATE_NEW, flags);
    if (handle == INVALID_HANDLE_VALUE) return SystemError("open", name, LastNativeError());
    return MakeFile(handle, name);
  }

  Result<std::string> ResolveLinks(std::string_view path) const override {
    UniqueHandle handle(
        OpenPath(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    if (!handle.valid()) return SystemError("lstat", path, LastNativeError());
    std::wstring resolved(MAX_PATH, L'\0');
    while (true) {
      // The length without the terminator, or the size needed with it.
      const DWORD length = ::GetFinalPathNameByHandleW(
          handle.get(), resolved.data(), static_cast<DWORD>(resolved.size()), FILE_NAME_NORMALIZED);
      if (length == 0) return SystemError("readlink", path, LastNativeError());
      const bool fits = length < resolved.size();
      resolved.resize(length);
      if (fits) return windows::WithoutVerbatimPrefix(resolved);
    }
  }

  Status Rename(std::string_view from, std::string_view to) const override {
    return Move(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  }

  Status RenameNoReplace(std::string_view from, std::string_view to) const override {
    return Move(from, to, MOVEFILE_WRITE_THROUGH);
  }

  Status Link(std::string_view from, std::string_view to) const override {
    if (::CreateHardLinkW(NativePath(to).c_str(), NativePath(from).c_str(), nullptr)) return Ok();
    return SystemError("link", from, to, LastNativeError());
  }

  Status Remove(std::string_view path) const override {
    const std::wstring native = NativePath(path);
    if (::DeleteFileW(native.c_str())) return Ok();
    const NativeError failure = LastNativeError();
    if (failure.Value == ERROR_ACCESS_DENIED) {
      // DeleteFileW refuses what unlink removes: a link to a directory,
      // which goes as a directory would (the directory it leads to stays),
      // and a read-only file.
      const Result<FileInfo> info = Lstat(path);
      if (info && info->Type == FileType::kSymlink && ::RemoveDirectoryW(native.c_str())) {
        return Ok();
      }
      if (info && info->Type == FileType::kRegular && (info->Permissions & 0200) == 0 &&
          RemoveReadOnly(native)) {
        return Ok();
      }
    }
    return SystemError("remove", path, failure);
  }

  Status Mkdir(std::string_view path, FileMode) const override {
    // The new directory takes the inheritable access of its parent, which
    // in the user's profile is the user's own; POSIX bits have no place.
    if (!::CreateDirectoryW(NativePath(path).c_str(), nullptr)) {
      return SystemError("mkdir", path, LastNativeError());
    }
    return Ok();
  }

  Result<std::vector<std::string>> ReadDirNames(std::string_view dir) const override {
    WIN32_FIND_DATAW entry{};
    const HANDLE find =
        ::FindFirstFileExW(NativePath(paths::Join(dir, "*")).c_str(), FindExInfoBasic, &entry,
                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
      const NativeError failure = LastNativeError();
      // Only a drive's root lacks "." and "..": when it is empty, nothing
      // matches at all.
      if (failure.Value == ERROR_FILE_NOT_FOUND) {
        const Result<FileInfo> info = Stat(dir);
        if (info && info->Type == FileType::kDirectory) return std::vector<std::string>();
      }
      return SystemError("open", dir, failure);
    }
    std::vector<std::string> names;
    do {
      std::string name = windows::Narrow(entry.cFileName);
      if (name != "." && name != "..") names.push_back(std::move(name));
    } while (::FindNextFileW(find, &entry));
    const NativeError failure = LastNativeError();
    ::FindClose(find);
    if (failure.Value != ERROR_NO_MORE_FILES) return SystemError("readdirent", dir, failure);
    std::sort(names.begin(), names.end());
    return names;
  }

  // Windows has no call that flushes a directory's entries. The file
  // system journals a rename itself, and MOVEFILE_WRITE_THROUGH makes a
  // move that turns into a copy finish on disk before it returns.
  Status SyncDirectory(std::string_view) const override { return Ok(); }

 private:
  static Status Move(std::string_view from, std::string_view to, DWORD flags) {
    if (!::MoveFileExW(NativePath(from).c_str(), NativePath(to).c_str(), flags)) {
      return SystemError("rename", from, to, LastNativeError());
    }
    return Ok();
  }

  // Clears the read-only attribute and deletes; puts the attribute back
  // when the file stays.
  static bool RemoveReadOnly(const std::wstring& native) {
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    DWORD writable = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (writable == 0) writable = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileAttributesW(native.c_str(), writable)) return false;
    if (::DeleteFileW(native.c_str())) return true;
    ::SetFileAttributesW(native.c_str(), attributes);
    return false;
  }
};

}  // namespace

const FileSystem& HostFileSystem() {
  static const WindowsFileSystem files;
  return files;
}

}  // namespace vorlan::os
