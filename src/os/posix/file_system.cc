/*
 * Implements the file operations of the host on POSIX calls, behind one shared, stateless object.
 * Its methods copy each path into a string of their own, make the call, and turn a failure into an
 * error that names the operation and the path. The methods that open or create a file hand back an
 * owning object, which closes the descriptor when it is destroyed unless Close came first. Because
 * errno is overwritten by later calls, it is read before any cleanup or further lookup.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "base/paths.h"
#include "os/file_system.h"
#include "os/native_error.h"
#include "os/posix/file_system_internal.h"
#include "os/posix/system_calls.h"

namespace vorlan::os {
namespace {

// A device, FIFO or socket matches none of the branches and keeps the Type that FileInfo starts
// with. Both ownership flags are true for a root-owned file when the process itself runs as root.
FileInfo InfoFrom(const struct stat& status) {
  FileInfo info;
  if (S_ISREG(status.st_mode)) {
    info.Type = FileType::kRegular;
  } else if (S_ISDIR(status.st_mode)) {
    info.Type = FileType::kDirectory;
  } else if (S_ISLNK(status.st_mode)) {
    info.Type = FileType::kSymlink;
  }
  // The mask drops the file type and the setuid, setgid and sticky bits: a st_mode of 0104755
  // gives 0755.
  info.Permissions = static_cast<FileMode>(status.st_mode & 0777);
  info.Modified = std::chrono::sys_seconds(std::chrono::seconds(status.st_mtime));
  info.OwnedByUser = status.st_uid == ::geteuid();
  info.OwnedBySystem = status.st_uid == 0;
  return info;
}

// Looks at the name itself, not at what it points to, so a dangling link counts. A failed lstat
// gives false and overwrites errno.
bool isSymlink(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Owns one open descriptor, hence no copies: two owners would close the same number twice, and by
// then it might belong to another file.
class PosixFile final : public File {
 public:
  PosixFile(int descriptor, std::string name) : descriptor_(descriptor), name_(std::move(name)) {}
  ~PosixFile() override {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  const std::string& Name() const override { return name_; }

  // One successful read is enough, so the count may be less than the buffer holds; 0 for a
  // non-empty buffer is the end of the file. A read interrupted by a signal before it got any data
  // starts again.
  Result<std::size_t> Read(std::span<char> buffer) override {
    while (true) {
      const ssize_t count = ::read(descriptor_, buffer.data(), buffer.size());
      if (count >= 0) return static_cast<std::size_t>(count);
      if (errno != EINTR) return SystemError("read", name_, LastNativeError());
    }
  }

  // Returns Ok only once all the data is taken, as write may accept just a part: of 10 bytes with
  // 4 accepted, the next round offers the remaining 6. After an error, earlier parts may already
  // be in the file.
  Status Write(std::string_view data) override {
    while (!data.empty()) {
      const ssize_t count = ::write(descriptor_, data.data(), data.size());
      if (count < 0) {
        if (errno == EINTR) continue;
        return SystemError("write", name_, LastNativeError());
      }
      data.remove_prefix(static_cast<std::size_t>(count));
    }
    return Ok();
  }

  Status Chmod(FileMode mode) override {
    if (::fchmod(descriptor_, static_cast<mode_t>(mode)) != 0) {
      return SystemError("chmod", name_, LastNativeError());
    }
    return Ok();
  }

  Status Sync() override {
    if (::fsync(descriptor_) != 0) return SystemError("sync", name_, LastNativeError());
    return Ok();
  }

  Status Close() override {
    const int descriptor = descriptor_;
    // Cleared before the close, so that the destructor does not close the number again, whatever
    // close returns.
    descriptor_ = -1;
    // The descriptor is gone even when close reports an error; never retry.
    if (::close(descriptor) != 0) return SystemError("close", name_, LastNativeError());
    return Ok();
  }

 private:
  int descriptor_;
  std::string name_;
};

class PosixFileSystem final : public FileSystem {
 public:
  Result<FileInfo> Lstat(std::string_view path) const override {
    // A string_view need not end in NUL, which the C call requires.
    const std::string name(path);
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0) return SystemError("lstat", name, LastNativeError());
    return InfoFrom(status);
  }

  Result<FileInfo> Stat(std::string_view path) const override {
    const std::string name(path);
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) return SystemError("stat", name, LastNativeError());
    return InfoFrom(status);
  }

  Result<std::unique_ptr<File>> OpenForReading(std::string_view path) const override {
    const std::string name(path);
    // Without O_NONBLOCK the open of a FIFO waits for a writer, and a
    // device's open may wait too; what was opened is looked at first.
    const int descriptor =
        ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
      // Taken before isSymlink runs, whose lstat would overwrite errno.
      const NativeError failure = LastNativeError();
      // A final link makes O_NOFOLLOW fail, with ELOOP (EMLINK on FreeBSD).
      if ((failure.Value == ELOOP || failure.Value == EMLINK) && isSymlink(name)) {
        return NotRegularFileError(name);
      }
      return SystemError("open", name, failure);
    }
    // From here the object owns the descriptor, so each early return below closes it.
    auto file = std::make_unique<PosixFile>(descriptor, name);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return SystemError("stat", name, LastNativeError());
    // A directory, FIFO or device can be opened with these flags, so the type is checked on the
    // open descriptor. Checking the path instead could look at a different file, if the name was
    // replaced in between.
    if (!S_ISREG(status.st_mode)) return NotRegularFileError(name);
    // Some file systems (mandatory locks, FUSE) honour the flag for regular
    // files as well; reads should wait as usual.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      return SystemError("fcntl", name, LastNativeError());
    }
    return std::unique_ptr<File>(std::move(file));
  }

  Result<std::unique_ptr<File>> CreateTemp(std::string_view dir,
                                           std::string_view prefix) const override {
    // mkostemp overwrites the six X's in place, so this string must be writable, and on success it
    // holds the name of the file that was made.
    std::string name = paths::Join(dir, std::string(prefix) + "XXXXXX");
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
      const NativeError failure = LastNativeError();
      // The error shows the pattern, with "*" for the random part, since no file of a definite
      // name exists.
      return SystemError("open", paths::Join(dir, std::string(prefix) + "*"), failure);
    }
    return std::unique_ptr<File>(std::make_unique<PosixFile>(descriptor, std::move(name)));
  }

  // O_CREAT with O_EXCL makes the check and the creation one step: any existing name, even a
  // dangling link, gives EEXIST.
  Result<std::unique_ptr<File>> CreateExclusive(std::string_view path,
                                                FileMode mode) const override {
    const std::string name(path);
    const int descriptor =
        ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               static_cast<mode_t>(mode));
    if (descriptor < 0) return SystemError("open", name, LastNativeError());
    auto file = std::make_unique<PosixFile>(descriptor, name);
    // The process's umask narrowed the bits given to open.
    VORLAN_TRY(file->Chmod(mode));
    return std::unique_ptr<File>(std::move(file));
  }

  Result<std::string> ResolveLinks(std::string_view path) const override {
    const std::string name(path);
    // With a null buffer realpath allocates the result itself, and it must go back through free
    // once copied.
    char* resolved = ::realpath(name.c_str(), nullptr);
    if (resolved == nullptr) return SystemError("lstat", name, LastNativeError());
    std::string result(resolved);
    ::free(resolved);
    return result;
  }

  Status Rename(std::string_view from, std::string_view to) const override {
    const std::string source(from);
    const std::string target(to);
    if (::rename(source.c_str(), target.c_str()) != 0) {
      return SystemError("rename", source, target, LastNativeError());
    }
    return Ok();
  }

  Status RenameNoReplace(std::string_view from, std::string_view to) const override {
    const std::string source(from);
    const std::string target(to);
    // Empty means that the one-step rename is not available here, and the link fallback takes
    // over. Otherwise the value is 0 for success or an errno value.
    const std::optional<int> moved = posix::RenameNoReplaceAtOnce(source.c_str(), target.c_str());
    if (!moved) return posix::RenameByLink(source, target);
    if (*moved != 0) return SystemError("rename", source, target, NativeErrorOf(*moved));
    return Ok();
  }

  Status Link(std::string_view from, std::string_view to) const override {
    const std::string source(from);
    const std::string target(to);
    if (::link(source.c_str(), target.c_str()) != 0) {
      return SystemError("link", source, target, LastNativeError());
    }
    return Ok();
  }

  // unlink takes away the name itself: a symbolic link goes and its target stays.
  Status Remove(std::string_view path) const override {
    const std::string name(path);
    if (::unlink(name.c_str()) != 0) return SystemError("remove", name, LastNativeError());
    return Ok();
  }

  // The umask still applies to the mode: 0777 under a umask of 022 makes a directory with 0755.
  Status Mkdir(std::string_view path, FileMode mode) const override {
    const std::string name(path);
    if (::mkdir(name.c_str(), static_cast<mode_t>(mode)) != 0) {
      return SystemError("mkdir", name, LastNativeError());
    }
    return Ok();
  }

  Result<std::vector<std::string>> ReadDirNames(std::string_view dir) const override {
    const std::string name(dir);
    DIR* stream = ::opendir(name.c_str());
    if (stream == nullptr) return SystemError("open", name, LastNativeError());
    std::vector<std::string> names;
    while (true) {
      // readdir returns null both at the end and on failure, and leaves errno alone at the end.
      // Only a zero set before each call tells the two apart.
      errno = 0;
      const dirent* entry = ::readdir(stream);
      if (entry == nullptr) break;
      const std::string_view entry_name = entry->d_name;
      if (entry_name != "." && entry_name != "..") names.emplace_back(entry_name);
    }
    // Saved first, because closedir may change errno.
    const int read_error = errno;
    ::closedir(stream);
    if (read_error != 0) return SystemError("readdirent", name, NativeErrorOf(read_error));
    // readdir promises no order; sorting gives callers the same list for the same directory
    // contents.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Syncing a file does not necessarily save its entry in the directory. Syncing the directory is
  // what makes a creation, rename or removal in it last through a crash.
  Status SyncDirectory(std::string_view dir) const override {
    const std::string name(dir);
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return SystemError("open", name, LastNativeError());
    const int sync_error = ::fsync(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    if (sync_error != 0) return SystemError("sync", name, NativeErrorOf(sync_error));
    return Ok();
  }
};

}  // namespace

namespace posix {

Status RenameByLink(const std::string& from, const std::string& to) {
  // A second name that cannot replace anything, then the first one goes.
  // A refusal names the rename asked for, as the one-step rename does.
  if (::link(from.c_str(), to.c_str()) != 0) {
    return SystemError("rename", from, to, LastNativeError());
  }
  // If this fails, the file keeps both names, and the error says "remove" to tell this from a
  // refused rename.
  if (::unlink(from.c_str()) != 0) return SystemError("remove", from, LastNativeError());
  return Ok();
}

}  // namespace posix

const FileSystem& HostFileSystem() {
  // Built once, at the first call, even when several threads arrive together.
  static const PosixFileSystem files;
  return files;
}

}  // namespace vorlan::os
