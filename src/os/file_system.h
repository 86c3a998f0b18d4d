// The file primitives the managed-file code is built on. The host's file
// system stands behind one object so that tests can put a failing one in
// its place; the store's logic never talks to the host directly.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/error.h"

namespace vorlan::os {

using FileMode = std::uint32_t;

enum class FileType { kRegular, kDirectory, kSymlink, kOther };

struct FileInfo {
  FileType Type = FileType::kOther;
  std::chrono::sys_seconds Modified{};
  // The permission bits (the 0777 part of the mode).
  FileMode Permissions = 0;
  // Owned by the user this process runs as.
  bool OwnedByUser = false;
  // Owned by the system's administrator (root), whose links nobody else can
  // plant. Both are true for root's files when root runs the program.
  bool OwnedBySystem = false;
};

// An open file. Errors read "op path: reason" as SystemError words them.
class File {
 public:
  virtual ~File() = default;  // closes a file still open, ignoring errors
  virtual const std::string& Name() const = 0;
  // Up to `buffer.size()` bytes; 0 at the end of the file.
  virtual Result<std::size_t> Read(std::span<char> buffer) = 0;
  // All of `data`, or an error.
  virtual Status Write(std::string_view data) = 0;
  virtual Status Chmod(FileMode mode) = 0;
  // Flushes the content to stable storage.
  virtual Status Sync() = 0;
  virtual Status Close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Status of `path` itself; a final link is not followed.
  virtual Result<FileInfo> Lstat(std::string_view path) const = 0;
  // Status of what `path` leads to, links followed.
  virtual Result<FileInfo> Stat(std::string_view path) const = 0;
  // Opens a regular file; a final link is not followed, and anything else
  // (a link, a directory, a FIFO, a device) is refused with
  // NotRegularFileError before an open can block on it.
  virtual Result<std::unique_ptr<File>> OpenForReading(std::string_view path) const = 0;
  // A new file `dir`/`prefix`<random> with permission bits 0600, open for
  // writing.
  virtual Result<std::unique_ptr<File>> CreateTemp(std::string_view dir,
                                                   std::string_view prefix) const = 0;
  // A new file at `path` with permission bits `mode`, open for writing;
  // fails with kExists when anything, a link included, is there already.
  virtual Result<std::unique_ptr<File>> CreateExclusive(std::string_view path,
                                                        FileMode mode) const = 0;
  // `path` absolute, with every symbolic link on the way resolved.
  virtual Result<std::string> ResolveLinks(std::string_view path) const = 0;
  // Replaces `to` when it exists.
  virtual Status Rename(std::string_view from, std::string_view to) const = 0;
  // Moves `from` to `to` unless `to` exists (kExists then); never replaces.
  virtual Status RenameNoReplace(std::string_view from, std::string_view to) const = 0;
  // A second name `to` for the file `from`; fails with kExists when `to`
  // exists, and where the file system has no hard links.
  virtual Status Link(std::string_view from, std::string_view to) const = 0;
  virtual Status Remove(std::string_view path) const = 0;
  virtual Status Mkdir(std::string_view path, FileMode mode) const = 0;
  // Entry names of `dir` in byte order, without "." and "..".
  virtual Result<std::vector<std::string>> ReadDirNames(std::string_view dir) const = 0;
  // Flushes the directory's entries (creations, renames) to stable storage.
  virtual Status SyncDirectory(std::string_view dir) const = 0;
};

// The host's file system; built on first use.
const FileSystem& HostFileSystem();

// Whether `name` is one that CreateTemp makes with `prefix`.
bool IsTempName(std::string_view name, std::string_view prefix);
// Whether `info` is that of a regular file owned by the user and left
// unchanged for longer than `age` at `now`: what a killed run of ours may
// have left, and nothing a live run or anybody else would still own.
bool IsUntouchedFileOfTheUser(const FileInfo& info, std::chrono::sys_seconds now,
                              std::chrono::seconds age);

// "target is not a regular file: `path`".
Error NotRegularFileError(std::string_view path);

// The whole content of the regular file `path`.
Result<std::string> ReadFile(const FileSystem& files, std::string_view path);
// At most the first `limit` bytes of the file at `path`.
Result<std::string> ReadFilePrefix(const FileSystem& files, std::string_view path,
                                   std::size_t limit);
// The same, nullopt when `path` does not exist.
Result<std::optional<std::string>> ReadFileIfExists(const FileSystem& files, std::string_view path);
// Lstat of `path`, nullopt when it does not exist.
Result<std::optional<FileInfo>> LstatIfExists(const FileSystem& files, std::string_view path);
// All remaining bytes of `source` written to `destination`.
Status CopyContent(File& source, File& destination);
// Makes `path` and its missing ancestors directories, new ones with `mode`;
// existing links to directories are followed.
Status MkdirAll(const FileSystem& files, std::string_view path, FileMode mode);

// Removes a file name when it goes out of scope unless released first, so
// that no way out of an operation leaves a temporary or half-made file.
class ScopedRemoval {
 public:
  ScopedRemoval(const FileSystem& files, std::string path)
      : files_(files), path_(std::move(path)) {}
  ~ScopedRemoval() {
    if (armed_) std::ignore = files_.Remove(path_);
  }
  ScopedRemoval(const ScopedRemoval&) = delete;
  ScopedRemoval& operator=(const ScopedRemoval&) = delete;
  void Release() { armed_ = false; }

 private:
  const FileSystem& files_;
  std::string path_;
  bool armed_ = true;
};

}  // namespace vorlan::os
