// Test support: the host's file system with chosen calls failing, as a
// full disk or a failing device would make them fail. Root ignores
// permission bits, so this is how tests reach the failure paths.
#pragma once

#include <errno.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "os/file_system.h"
#include "os/native_error.h"

namespace vorlan::os::test_support {

enum class Op {
  kLstat,
  kOpen,
  kCreateTemp,
  kCreateExclusive,
  kRename,
  kRenameNoReplace,
  kLink,
  kRemove,
  kMkdir,
  kReadDir,
  kSyncDirectory,
  kRead,
  kWrite,
  kChmod,
  kSync,
  kClose,
};

// Worded alike on every host, so that tests expect one text.
inline const NativeError kDeviceError{EIO, "input/output error", ErrorCode::kNone};
inline const NativeError kDiskFull{ENOSPC, "no space left on device", ErrorCode::kNone};

class FaultyFileSystem final : public FileSystem {
 public:
  // Makes the `nth` call of `op` (1-based; 0 for every call) fail as a
  // failing device does (a write as a full disk does).
  // Calls are counted only when `path_part` occurs in the path concerned
  // (either path of a rename).
  void Fail(Op op, int nth = 0, std::string path_part = "") {
    rules_.push_back({op, nth, std::move(path_part), 0, std::nullopt});
  }

  // Makes every call of `op` fail until `until`, as a file that another
  // program holds for a while.
  void FailUntil(Op op, std::chrono::steady_clock::time_point until, std::string path_part = "") {
    rules_.push_back({op, 0, std::move(path_part), 0, until});
  }

  // Reports files whose path contains `path_part` as owned thus: tests run
  // as root, and files they make are root's.
  void ReportOwner(std::string path_part, bool owned_by_user, bool owned_by_system) {
    owners_.push_back({std::move(path_part), owned_by_user, owned_by_system});
  }

  Result<FileInfo> Lstat(std::string_view path) const override {
    if (Fails(Op::kLstat, path)) return SystemError("lstat", path, kDeviceError);
    return WithOwner(path, host().Lstat(path));
  }
  Result<FileInfo> Stat(std::string_view path) const override {
    return WithOwner(path, host().Stat(path));
  }
  Result<std::unique_ptr<File>> OpenForReading(std::string_view path) const override {
    if (Fails(Op::kOpen, path)) return SystemError("open", path, kDeviceError);
    return Wrap(host().OpenForReading(path));
  }
  Result<std::unique_ptr<File>> CreateTemp(std::string_view dir,
                                           std::string_view prefix) const override {
    const std::string pattern = paths::Join(dir, std::string(prefix) + "*");
    if (Fails(Op::kCreateTemp, pattern)) return SystemError("open", pattern, kDeviceError);
    return Wrap(host().CreateTemp(dir, prefix));
  }
  Result<std::unique_ptr<File>> CreateExclusive(std::string_view path,
                                                FileMode mode) const override {
    if (Fails(Op::kCreateExclusive, path)) return SystemError("open", path, kDeviceError);
    return Wrap(host().CreateExclusive(path, mode));
  }
  Result<std::string> ResolveLinks(std::string_view path) const override {
    return host().ResolveLinks(path);
  }
  Status Rename(std::string_view from, std::string_view to) const override {
    if (Fails(Op::kRename, std::string(from) + " " + std::string(to))) {
      return SystemError("rename", from, to, kDeviceError);
    }
    return host().Rename(from, to);
  }
  Status RenameNoReplace(std::string_view from, std::string_view to) const override {
    if (Fails(Op::kRenameNoReplace, std::string(from) + " " + std::string(to))) {
      return SystemError("link", from, to, kDeviceError);
    }
    return host().RenameNoReplace(from, to);
  }
  Status Link(std::string_view from, std::string_view to) const override {
    if (Fails(Op::kLink, std::string(from) + " " + std::string(to))) {
      return SystemError("link", from, to, kDeviceError);
    }
    return host().Link(from, to);
  }
  Status Remove(std::string_view path) const override {
    if (Fails(Op::kRemove, path)) return SystemError("remove", path, kDeviceError);
    return host().Remove(path);
  }
  Status Mkdir(std::string_view path, FileMode mode) const override {
    if (Fails(Op::kMkdir, path)) return SystemError("mkdir", path, kDeviceError);
    return host().Mkdir(path, mode);
  }
  Result<std::vector<std::string>> ReadDirNames(std::string_view dir) const override {
    if (Fails(Op::kReadDir, dir)) return SystemError("open", dir, kDeviceError);
    return host().ReadDirNames(dir);
  }
  Status SyncDirectory(std::string_view dir) const override {
    if (Fails(Op::kSyncDirectory, dir)) return SystemError("sync", dir, kDeviceError);
    return host().SyncDirectory(dir);
  }

 private:
  struct Rule {
    Op op;
    int nth;
    std::string path_part;
    int seen;
    std::optional<std::chrono::steady_clock::time_point> until;
  };

  struct Owner {
    std::string path_part;
    bool user;
    bool system;
  };

  Result<FileInfo> WithOwner(std::string_view path, Result<FileInfo> info) const {
    if (!info) return info;
    for (const Owner& owner : owners_) {
      if (path.find(owner.path_part) == std::string_view::npos) continue;
      info->OwnedByUser = owner.user;
      info->OwnedBySystem = owner.system;
    }
    return info;
  }

  class FaultyFile final : public File {
   public:
    FaultyFile(const FaultyFileSystem& owner, std::unique_ptr<File> file)
        : owner_(owner), file_(std::move(file)) {}
    const std::string& Name() const override { return file_->Name(); }
    Result<std::size_t> Read(std::span<char> buffer) override {
      if (owner_.Fails(Op::kRead, Name())) return SystemError("read", Name(), kDeviceError);
      return file_->Read(buffer);
    }
    Status Write(std::string_view data) override {
      if (owner_.Fails(Op::kWrite, Name())) {
        // A device that fills up part-way leaves some bytes behind.
        std::ignore = file_->Write(data.substr(0, data.size() / 2));
        return SystemError("write", Name(), kDiskFull);
      }
      return file_->Write(data);
    }
    Status Chmod(FileMode mode) override {
      if (owner_.Fails(Op::kChmod, Name())) return SystemError("chmod", Name(), kDeviceError);
      return file_->Chmod(mode);
    }
    Status Sync() override {
      if (owner_.Fails(Op::kSync, Name())) return SystemError("sync", Name(), kDeviceError);
      return file_->Sync();
    }
    Status Close() override {
      Status closed = file_->Close();
      if (owner_.Fails(Op::kClose, Name())) return SystemError("close", Name(), kDeviceError);
      return closed;
    }

   private:
    const FaultyFileSystem& owner_;
    std::unique_ptr<File> file_;
  };

  static const FileSystem& host() { return HostFileSystem(); }

  Result<std::unique_ptr<File>> Wrap(Result<std::unique_ptr<File>> file) const {
    if (!file) return file;
    return std::unique_ptr<File>(std::make_unique<FaultyFile>(*this, std::move(*file)));
  }

  bool Fails(Op op, std::string_view path) const {
    bool fails = false;
    for (Rule& rule : rules_) {
      if (rule.op != op || path.find(rule.path_part) == std::string_view::npos) continue;
      ++rule.seen;
      if (rule.until) {
        if (std::chrono::steady_clock::now() < *rule.until) fails = true;
      } else if (rule.nth == 0 || rule.seen == rule.nth) {
        fails = true;
      }
    }
    return fails;
  }

  mutable std::vector<Rule> rules_;
  std::vector<Owner> owners_;
};

}  // namespace vorlan::os::test_support
