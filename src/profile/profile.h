// The managed block in the user's shell profile that sets MIRAP_API_KEY:
// choosing the profile file, writing and replacing the block, reading the
// key back, and removing the block again, all through the backup store.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/outcome.h"
#include "files/filestore.h"
#include "profile/profile_flavor.h"
#include "profile/profile_writer.h"

namespace vorlan::profile {

inline constexpr std::string_view kProfileBeginMarker = "# >>> Mirap managed AI CLI config >>>";
inline constexpr std::string_view kProfileEndMarker = "# <<< Mirap managed AI CLI config <<<";

class DefaultProfileWriter final : public ProfileWriter,
                                   public ProfileWriteStateWriter,
                                   public ManagedProfileKeyReader,
                                   public OtherProfilesRemover {
 public:
  explicit DefaultProfileWriter(files::FileStore store) : Store(std::move(store)) {}

  std::string Home;
  ProfileFlavor Flavor = ProfileFlavor::kPosixShell;
  std::string Shell;
  std::string ZDOTDIR;
  files::FileStore Store;

  std::string Path() const override;
  // Rewrites the profile with exactly one block holding `api_key`, on every
  // call (so every call on an existing file leaves a backup).
  Outcome<files::WriteState> WriteWithBackupState(const std::string& api_key) const override;
  Outcome<std::string> Write(const std::string& api_key) const override;
  Result<std::optional<std::string>> ManagedAPIKey() const override;
  // Whether ManagedAPIKey finds a non-empty key.
  Result<bool> HasManagedBlock() const override;
  // Removes the block; deletes a file that held nothing else.
  Outcome<files::RemovalResult> RemoveManaged() const override;
  std::vector<std::string> OtherProfilePaths() const override;
  Outcome<files::RemovalResult> RemoveManagedAt(const std::string& path) const override;

 private:
  // Every file Path() can name.
  std::vector<std::string> candidatePaths() const;
  // The zsh profile: in ZDOTDIR when it is set, else in the home directory.
  std::string zshrcPath() const;
  Outcome<files::RemovalResult> removeManagedFrom(const std::string& path) const;
  // Puts the content read before a removal back.
  Status restoreOriginal(std::string_view path, std::string_view content) const;
};

// Where Codex keeps its configuration: `configured` (CODEX_HOME) resolved
// against `user_home`, else `user_home`/.codex.
std::string ResolveCodexHome(std::string_view user_home, std::string_view configured);

}  // namespace vorlan::profile
