// Test support: a file system held in memory, for code whose file work is
// the subject of many runs (fuzzing, mostly) and would otherwise spend its
// time in system calls. It has directories, regular files and hard links
// but no symbolic links, and words its failures as a POSIX host does. A
// relative path is taken from the root; every file is the caller's own.
#pragma once

#include <errno.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/paths.h"
#include "os/file_system.h"
#include "os/native_error.h"

namespace vorlan::os::test_support {

class MemoryFileSystem final : public FileSystem {
 public:
  MemoryFileSystem() { Clear(); }

  // Forgets every file and directory but the root.
  void Clear() {
    nodes_.clear();
    nodes_.emplace("/", NewNode(FileType::kDirectory, 0755));
  }

  Result<FileInfo> Lstat(std::string_view path) const override { return Info("lstat", path); }
  Result<FileInfo> Stat(std::string_view path) const override { return Info("stat", path); }

  Result<std::unique_ptr<File>> OpenForReading(std::string_view path) const override {
    VORLAN_TRY_ASSIGN(const std::shared_ptr<Node> node, Find("open", path));
    if (node->type != FileType::kRegular) return NotRegularFileError(path);
    return std::unique_ptr<File>(std::make_unique<MemoryFile>(std::string(path), node));
  }

  Result<std::unique_ptr<File>> CreateTemp(std::string_view dir,
                                           std::string_view prefix) const override {
    const std::string pattern = paths::Join(dir, std::string(prefix) + "*");
    VORLAN_TRY(RequireDirectory("open", pattern, Key(dir)));
    while (true) {
      std::string name = paths::Join(dir, std::string(prefix) + NextTempSuffix());
      if (nodes_.contains(KeyOf(name).view())) continue;
      return Create(std::move(name), 0600);
    }
  }

  Result<std::unique_ptr<File>> CreateExclusive(std::string_view path,
                                                FileMode mode) const override {
    const std::string key = Key(path);
    VORLAN_TRY(RequireDirectory("open", path, paths::Dir(key)));
    if (nodes_.contains(key)) return SystemError("open", path, Failure(EEXIST));
    return Create(std::string(path), mode);
  }

  Result<std::string> ResolveLinks(std::string_view path) const override {
    VORLAN_TRY(Find("lstat", path));
    return Key(path);
  }

  Status Rename(std::string_view from, std::string_view to) const override {
    const std::string source = Key(from);
    const std::string target = Key(to);
    VORLAN_TRY_ASSIGN(const std::shared_ptr<Node> moved, Find("rename", from, to));
    VORLAN_TRY(RequireDirectory("rename", from, to, paths::Dir(target)));
    if (source == target) return Ok();
    const auto existing = nodes_.find(target);
    // Two names of one file: the host leaves both.
    if (existing != nodes_.end() && existing->second == moved) return Ok();
    if (moved->type == FileType::kDirectory && IsWithin(target, source)) {
      return SystemError("rename", from, to, Failure(EINVAL));
    }
    if (existing != nodes_.end()) {
      const bool to_directory = existing->second->type == FileType::kDirectory;
      if (moved->type != FileType::kDirectory && to_directory) {
        return SystemError("rename", from, to, Failure(EISDIR));
      }
      if (moved->type == FileType::kDirectory && !to_directory) {
        return SystemError("rename", from, to, Failure(ENOTDIR));
      }
      if (to_directory && HasChildren(target)) {
        return SystemError("rename", from, to, Failure(ENOTEMPTY));
      }
      nodes_.erase(existing);
    }
    // The entry and everything under it take the new name.
    std::vector<std::pair<std::string, std::shared_ptr<Node>>> subtree;
    for (auto it = nodes_.begin(); it != nodes_.end();) {
      if (!IsWithin(it->first, source)) {
        ++it;
        continue;
      }
      subtree.emplace_back(target + it->first.substr(source.size()), it->second);
      it = nodes_.erase(it);
    }
    nodes_.insert(subtree.begin(), subtree.end());
    return Ok();
  }

  Status RenameNoReplace(std::string_view from, std::string_view to) const override {
    VORLAN_TRY(Find("rename", from, to));
    if (nodes_.contains(Key(to))) return SystemError("rename", from, to, Failure(EEXIST));
    return Rename(from, to);
  }

  Status Link(std::string_view from, std::string_view to) const override {
    VORLAN_TRY_ASSIGN(const std::shared_ptr<Node> node, Find("link", from, to));
    const std::string target = Key(to);
    VORLAN_TRY(RequireDirectory("link", from, to, paths::Dir(target)));
    if (nodes_.contains(target)) return SystemError("link", from, to, Failure(EEXIST));
    if (node->type == FileType::kDirectory) return SystemError("link", from, to, Failure(EPERM));
    nodes_.emplace(target, node);
    return Ok();
  }

  Status Remove(std::string_view path) const override {
    VORLAN_TRY_ASSIGN(const std::shared_ptr<Node> node, Find("remove", path));
    if (node->type == FileType::kDirectory) return SystemError("remove", path, Failure(EISDIR));
    nodes_.erase(Key(path));
    return Ok();
  }

  Status Mkdir(std::string_view path, FileMode mode) const override {
    const std::string key = Key(path);
    if (nodes_.contains(key)) return SystemError("mkdir", path, Failure(EEXIST));
    VORLAN_TRY(RequireDirectory("mkdir", path, paths::Dir(key)));
    nodes_.emplace(key, NewNode(FileType::kDirectory, mode));
    return Ok();
  }

  Result<std::vector<std::string>> ReadDirNames(std::string_view dir) const override {
    const std::string key = Key(dir);
    VORLAN_TRY(RequireDirectory("open", dir, key));
    std::vector<std::string> names;
    const std::string prefix = key == "/" ? key : key + "/";
    for (auto it = nodes_.upper_bound(prefix); it != nodes_.end(); ++it) {
      if (!it->first.starts_with(prefix)) break;
      const std::string_view rest = std::string_view(it->first).substr(prefix.size());
      // The map holds the entries in byte order of their names.
      if (rest.find('/') == std::string_view::npos) names.emplace_back(rest);
    }
    return names;
  }

  Status SyncDirectory(std::string_view dir) const override {
    return RequireDirectory("open", dir, Key(dir));
  }

 private:
  struct Node {
    FileType type;
    FileMode permissions;
    std::chrono::sys_seconds modified;
    std::string content;
  };

  class MemoryFile final : public File {
   public:
    MemoryFile(std::string name, std::shared_ptr<Node> node)
        : name_(std::move(name)), node_(std::move(node)) {}
    const std::string& Name() const override { return name_; }
    Result<std::size_t> Read(std::span<char> buffer) override {
      if (offset_ >= node_->content.size()) return std::size_t{0};
      const std::size_t count = std::min(buffer.size(), node_->content.size() - offset_);
      std::memcpy(buffer.data(), node_->content.data() + offset_, count);
      offset_ += count;
      return count;
    }
    Status Write(std::string_view data) override {
      node_->content.replace(offset_, data.size(), data);
      offset_ += data.size();
      node_->modified = Now();
      return Ok();
    }
    Status Chmod(FileMode mode) override {
      node_->permissions = mode & 0777;
      return Ok();
    }
    Status Sync() override { return Ok(); }
    Status Close() override { return Ok(); }

   private:
    std::string name_;
    std::shared_ptr<Node> node_;
    std::size_t offset_ = 0;
  };

  static std::chrono::sys_seconds Now() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  }

  static std::shared_ptr<Node> NewNode(FileType type, FileMode mode) {
    return std::make_shared<Node>(Node{type, mode & 0777, Now(), {}});
  }

  static NativeError Failure(int value) {
    switch (value) {
      case ENOENT: return {value, "no such file or directory", ErrorCode::kNotFound};
      case EEXIST: return {value, "file exists", ErrorCode::kExists};
      case ENOTDIR: return {value, "not a directory", ErrorCode::kNone};
      case EISDIR: return {value, "is a directory", ErrorCode::kNone};
      case ENOTEMPTY: return {value, "directory not empty", ErrorCode::kNone};
      case EPERM: return {value, "operation not permitted", ErrorCode::kNone};
      default: return {EINVAL, "invalid argument", ErrorCode::kNone};
    }
  }

  static std::string Key(std::string_view path) {
    if (IsCleanAbsolute(path)) return std::string(path);
    return paths::Clean(paths::IsAbs(path) ? std::string(path) : paths::Join("/", path));
  }

  // What Clean would leave as it is; the code under test mostly passes such
  // paths, and cleaning each one again would be most of the work here.
  // paths.cc has the same check for its own use; this copy stays here, out
  // of the fuzzers' coverage with the rest of this file (sharing that one
  // cost the file-editor harnesses 4% and 8% of their speed).
  static bool IsCleanAbsolute(std::string_view path) {
    if (!path.starts_with('/')) return false;
    if (path.size() == 1) return true;
    // Each element between two separators, the last one too.
    std::size_t start = 1;
    for (std::size_t i = 1; i <= path.size(); ++i) {
      if (i < path.size() && path[i] != '/') continue;
      const std::string_view element = path.substr(start, i - start);
      if (element.empty() || element == "." || element == "..") return false;
      start = i + 1;
    }
    return true;
  }

  // `path` is `dir` or lies under it.
  static bool IsWithin(std::string_view path, std::string_view dir) {
    if (dir == "/") return true;
    return path.starts_with(dir) && (path.size() == dir.size() || path[dir.size()] == '/');
  }

  bool HasChildren(const std::string& dir) const {
    const auto next = nodes_.upper_bound(dir + "/");
    return next != nodes_.end() && next->first.starts_with(dir + "/");
  }

  // Why `key` cannot be reached: an ancestor that is missing or no
  // directory, as the host tells the two apart.
  NativeError Unreachable(std::string_view key) const {
    // `key` is clean: each ancestor is the text before one of its separators.
    for (std::string_view dir = key.substr(0, key.rfind('/')); !dir.empty();
         dir = dir.substr(0, dir.rfind('/'))) {
      const auto found = nodes_.find(dir);
      if (found != nodes_.end() && found->second->type != FileType::kDirectory) {
        return Failure(ENOTDIR);
      }
    }
    return Failure(ENOENT);
  }

  // `path` as a key of the map, copied only when it must be cleaned.
  class KeyOf {
   public:
    explicit KeyOf(std::string_view path) : view_(path) {
      if (!IsCleanAbsolute(path)) view_ = owned_ = Key(path);
    }
    KeyOf(const KeyOf&) = delete;
    KeyOf& operator=(const KeyOf&) = delete;
    std::string_view view() const { return view_; }

   private:
    std::string owned_;
    std::string_view view_;
  };

  Result<std::shared_ptr<Node>> Find(std::string_view op, std::string_view path) const {
    const KeyOf key(path);
    const auto found = nodes_.find(key.view());
    if (found == nodes_.end()) return SystemError(op, path, Unreachable(key.view()));
    return found->second;
  }
  Result<std::shared_ptr<Node>> Find(std::string_view op, std::string_view from,
                                     std::string_view to) const {
    const KeyOf key(from);
    const auto found = nodes_.find(key.view());
    if (found == nodes_.end()) return SystemError(op, from, to, Unreachable(key.view()));
    return found->second;
  }

  Status RequireDirectory(std::string_view op, std::string_view path,
                          const std::string& dir) const {
    const auto found = nodes_.find(dir);
    if (found == nodes_.end()) return SystemError(op, path, Unreachable(dir));
    if (found->second->type != FileType::kDirectory) return SystemError(op, path, Failure(ENOTDIR));
    return Ok();
  }
  Status RequireDirectory(std::string_view op, std::string_view from, std::string_view to,
                          const std::string& dir) const {
    const auto found = nodes_.find(dir);
    if (found == nodes_.end()) return SystemError(op, from, to, Unreachable(dir));
    if (found->second->type != FileType::kDirectory) {
      return SystemError(op, from, to, Failure(ENOTDIR));
    }
    return Ok();
  }

  Result<FileInfo> Info(std::string_view op, std::string_view path) const {
    VORLAN_TRY_ASSIGN(const std::shared_ptr<Node> node, Find(op, path));
    FileInfo info;
    info.Type = node->type;
    info.Modified = node->modified;
    info.Permissions = node->permissions;
    info.OwnedByUser = true;
    return info;
  }

  Result<std::unique_ptr<File>> Create(std::string name, FileMode mode) const {
    std::shared_ptr<Node> node = NewNode(FileType::kRegular, mode);
    nodes_.emplace(Key(name), node);
    return std::unique_ptr<File>(std::make_unique<MemoryFile>(std::move(name), std::move(node)));
  }

  // Six letters and digits, as the host's temporary names have; counted
  // rather than random, so that a run can be repeated.
  std::string NextTempSuffix() const {
    static constexpr char kDigits[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string suffix(6, '0');
    std::uint64_t value = ++temp_count_;
    for (char& c : suffix) {
      c = kDigits[value % (sizeof kDigits - 1)];
      value /= sizeof kDigits - 1;
    }
    return suffix;
  }

  // Keyed by cleaned absolute path; hard links share a node.
  mutable std::map<std::string, std::shared_ptr<Node>, std::less<>> nodes_;
  mutable std::uint64_t temp_count_ = 0;
};

}  // namespace vorlan::os::test_support
