// The role the workflows see the shell-profile writer through, and the
// richer operations they look for at run time.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "base/outcome.h"
#include "platform/backup_store.h"

namespace vorlan::platform {

// What a write did: the path written, the backup taken ("" when the file
// did not exist), and whether the file may differ from before. Meaningful
// also when the write failed.
struct WriteState {
  std::string Path;
  std::string Backup;
  bool Changed = false;
  friend bool operator==(const WriteState&, const WriteState&) = default;
};

struct PathAndBackup {
  std::string Path;
  std::string Backup;
};

class ProfileWriter {
 public:
  virtual ~ProfileWriter() = default;
  virtual Result<bool> HasManagedBlock() const = 0;
  virtual std::string Path() const = 0;
  virtual Outcome<RemovalResult> RemoveManaged() const = 0;
  // The path is returned also when the write fails.
  virtual Outcome<std::string> Write(const std::string& api_key) const = 0;
};

class ProfileBackupWriter {
 public:
  virtual ~ProfileBackupWriter() = default;
  virtual Outcome<PathAndBackup> WriteWithBackup(const std::string& api_key) const = 0;
};

class ProfileWriteStateWriter {
 public:
  virtual ~ProfileWriteStateWriter() = default;
  virtual Outcome<WriteState> WriteWithBackupState(const std::string& api_key) const = 0;
};

class ManagedProfileKeyReader {
 public:
  virtual ~ManagedProfileKeyReader() = default;
  // The key stored in the managed block, nullopt when there is none.
  virtual Result<std::optional<std::string>> ManagedAPIKey() const = 0;
};

}  // namespace vorlan::platform
