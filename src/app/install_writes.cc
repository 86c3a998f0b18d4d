// The profile and Codex writes of an install and their undo steps.

#include <functional>
#include <vector>

#include "app/install_internal.h"
#include "base/format.h"
#include "base/text.h"
#include "codex/codex_writer.h"
#include "files/backup_store.h"
#include "profile/profile_writer.h"

namespace vorlan::app {
namespace {

bool isBlank(std::string_view text) { return text::TrimSpace(text).empty(); }

// For writers that do not report their backup: the backup is the one
// listing entry that was not there before the write.
Outcome<files::WriteState> writeDiscoveringBackup(
    const files::BackupStore* files, std::string path,
    const std::function<Outcome<std::string>()>& write) {
  std::vector<files::Backup> before;
  if (files != nullptr) {
    auto listed = files->ListBackups(path);
    if (!listed) return {{path, "", false}, listed.error()};
    before = std::move(*listed);
  }
  auto written = write();
  path = written.Value;
  if (!written.succeeded()) return {{path, "", false}, written.Done};
  if (files == nullptr) return {{path, "", true}, Ok()};
  auto after = files->ListBackups(path);
  if (!after) return {{path, "", true}, after.error()};
  return {{path, files::AddedBackup(before, *after), true}, Ok()};
}

// The write that reports its state when `writer` also is a `StateWriter`,
// else the plain write with its backup found by listing.
template <class StateWriter, class PlainWriter>
Outcome<files::WriteState> writeWithState(const PlainWriter& writer,
                                          const files::BackupStore* files,
                                          const std::string& value) {
  if (const auto* stateful = dynamic_cast<const StateWriter*>(&writer)) {
    return stateful->WriteWithBackupState(value);
  }
  return writeDiscoveringBackup(files, writer.Path(), [&] { return writer.Write(value); });
}

}  // namespace

Outcome<files::WriteState> writeProfileWithBackup(const Dependencies& deps,
                                                  const std::string& key) {
  if (!deps.Profile) return {{}, Error("configuration writers are unavailable")};
  return writeWithState<profile::ProfileWriteStateWriter>(*deps.Profile, deps.Files.get(), key);
}

Outcome<files::WriteState> writeCodexWithBackup(const Dependencies& deps,
                                                const std::string& model) {
  if (!deps.Codex) return {{}, Error("configuration writers are unavailable")};
  return writeWithState<codex::CodexWriteStateWriter>(*deps.Codex, deps.Files.get(), model);
}

Status checkCodexWrite(const Dependencies& deps, const std::string& model) {
  const auto* checker = dynamic_cast<const codex::CodexWriteChecker*>(deps.Codex.get());
  if (checker == nullptr) return Ok();
  if (Status checked = checker->CheckWrite(model); !checked) {
    return Errorf("write Codex configuration %s: %w", deps.Codex->Path(), checked.error());
  }
  return Ok();
}

Status rollbackProfileWrite(const Dependencies& deps, const std::string& path,
                            const std::string& backup) {
  if (!isBlank(backup)) {
    if (!deps.Files) return Error("backup store is unavailable");
    return deps.Files->Restore(path, backup);
  }
  // No earlier file: taking our block out is going back.
  if (!deps.Profile) return Error("profile writer is unavailable");
  return deps.Profile->RemoveManaged().Done;
}

Status rollbackCodexWrite(const Dependencies& deps, const std::string& path,
                          const std::string& backup) {
  if (!isBlank(backup)) {
    if (!deps.Files) return Error("backup store is unavailable");
    return deps.Files->Restore(path, backup);
  }
  if (!deps.Codex) return Error("配置写入器不可用：Codex");
  return deps.Codex->RemoveManaged().Done;
}

std::string displayBackup(std::string_view path) {
  if (isBlank(path)) return "(none discovered)";
  return std::string(path);
}

}  // namespace vorlan::app
