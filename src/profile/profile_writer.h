// The role the workflows see the shell-profile writer through, and the
// richer operations they look for at run time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/outcome.h"
#include "files/backup_store.h"
#include "files/write_state.h"

namespace vorlan::profile {

class ProfileWriter {
 public:
  virtual ~ProfileWriter() = default;
  virtual Result<bool> HasManagedBlock() const = 0;
  virtual std::string Path() const = 0;
  virtual Outcome<files::RemovalResult> RemoveManaged() const = 0;
  // The path is returned also when the write fails.
  virtual Outcome<std::string> Write(const std::string& api_key) const = 0;
};

class ProfileWriteStateWriter {
 public:
  virtual ~ProfileWriteStateWriter() = default;
  virtual Outcome<files::WriteState> WriteWithBackupState(const std::string& api_key) const = 0;
};

class ManagedProfileKeyReader {
 public:
  virtual ~ManagedProfileKeyReader() = default;
  // The key stored in the managed block, nullopt when there is none.
  virtual Result<std::optional<std::string>> ManagedAPIKey() const = 0;
};

// The profiles an earlier run may have written while SHELL, ZDOTDIR or the
// PowerShell in use was another: uninstall takes the block out of them too.
class OtherProfilesRemover {
 public:
  virtual ~OtherProfilesRemover() = default;
  // Every profile but Path() that the writer can ever have written.
  virtual std::vector<std::string> OtherProfilePaths() const = 0;
  // RemoveManaged on `path` in place of Path(). Anything there but a regular
  // file holds nothing of ours (no write goes through a link), so it is
  // left alone.
  virtual Outcome<files::RemovalResult> RemoveManagedAt(const std::string& path) const = 0;
};

}  // namespace vorlan::profile
