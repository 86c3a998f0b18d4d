/*
 * File helpers built on the FileSystem and File interfaces alone, with no system calls of their
 * own. Reading and copying go through a fixed buffer of 32 KiB, and the whole-file readers all end
 * in ReadFilePrefix. Errors are passed on to the caller, except that the IfExists functions turn
 * "not found" into an empty optional.
 */
#include "os/file_system.h"

#include <algorithm>
#include <array>
#include <limits>

#include "base/format.h"
#include "base/paths.h"

namespace vorlan::os {

Error NotRegularFileError(std::string_view path) {
  return Errorf("target is not a regular file: %s", path);
}

bool IsTempName(std::string_view name, std::string_view prefix) {
  // CreateTemp appends six letters and digits, as mkostemp does.
  if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) return false;
  // The size test above leaves exactly six characters here: with the prefix "x-", "x-a1B2c3"
  // matches and "x-a1B2c" does not.
  return std::all_of(
      name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      });
}

bool IsUntouchedFileOfTheUser(const FileInfo& info, std::chrono::sys_seconds now,
                              std::chrono::seconds age) {
  // The comparison is strict: at an age of 60 seconds, a file modified exactly 60 seconds ago does
  // not count yet, nor does one dated in the future.
  return info.Type == FileType::kRegular && info.OwnedByUser && info.Modified + age < now;
}

Result<std::string> ReadFile(const FileSystem& files, std::string_view path) {
  return ReadFilePrefix(files, path, std::numeric_limits<std::size_t>::max());
}

Result<std::string> ReadFilePrefix(const FileSystem& files, std::string_view path,
                                   std::size_t limit) {
  VORLAN_TRY_ASSIGN(std::unique_ptr<File> file, files.OpenForReading(path));
  std::string content;
  std::array<char, 32 * 1024> buffer;
  while (content.size() < limit) {
    // Caps the last read so that the content never exceeds the limit: 40000 is read as at most
    // 32768 and then 7232 bytes. A short read just goes round again; only a count of 0 ends the
    // file.
    const std::size_t wanted = std::min(buffer.size(), limit - content.size());
    VORLAN_TRY_ASSIGN(const std::size_t count, file->Read(std::span(buffer.data(), wanted)));
    if (count == 0) break;
    content.append(buffer.data(), count);
  }
  VORLAN_TRY(file->Close());
  return content;
}

Result<std::optional<std::string>> ReadFileIfExists(const FileSystem& files,
                                                    std::string_view path) {
  Result<std::string> content = ReadFile(files, path);
  if (content) return std::optional<std::string>(std::move(*content));
  // Only a missing file becomes the empty optional; an existing empty file gives an empty string,
  // and other failures stay errors so that an unreadable file is not taken for a missing one.
  if (Is(content.error(), ErrorCode::kNotFound)) return std::optional<std::string>();
  return content.error();
}

Result<std::optional<FileInfo>> LstatIfExists(const FileSystem& files, std::string_view path) {
  Result<FileInfo> info = files.Lstat(path);
  if (info) return std::optional<FileInfo>(*info);
  if (Is(info.error(), ErrorCode::kNotFound)) return std::optional<FileInfo>();
  return info.error();
}

// Closes neither file. After an error the destination may hold part of the content.
Status CopyContent(File& source, File& destination) {
  std::array<char, 32 * 1024> buffer;
  while (true) {
    VORLAN_TRY_ASSIGN(const std::size_t count, source.Read(buffer));
    if (count == 0) return Ok();
    VORLAN_TRY(destination.Write(std::string_view(buffer.data(), count)));
  }
}

Status MkdirAll(const FileSystem& files, std::string_view path, FileMode mode) {
  if (Result<FileInfo> info = files.Stat(path); info) {
    if (info->Type == FileType::kDirectory) return Ok();
    return files.Mkdir(path, mode);  // fails with the host's "file exists"
  }
  const std::string parent = paths::Dir(path);
  // Parents are made first, so a missing a/b/c is made as a, a/b, a/b/c. A path that is its own
  // parent, such as the root, ends the recursion.
  if (parent != path) VORLAN_TRY(MkdirAll(files, parent, mode));
  if (Status made = files.Mkdir(path, mode); !made) {
    // Somebody may have made it meanwhile; only a directory will do.
    Result<FileInfo> info = files.Lstat(path);
    if (info && info->Type == FileType::kDirectory) return Ok();
    // Returns the error of Mkdir, not that of the Lstat that followed it.
    return made;
  }
  return Ok();
}

}  // namespace vorlan::os
