// The profile and Codex writes of an install and their undo steps.

#include <algorithm>
#include <functional>
#include <vector>

#include "app/install.h"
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
  path = written.value;
  if (!written.ok()) return {{path, "", false}, written.status};
  if (files == nullptr) return {{path, "", true}, Ok()};
  auto after = files->ListBackups(path);
  if (!after) return {{path, "", true}, after.error()};
  for (const files::Backup& backup : *after) {
    const bool known = std::ranges::any_of(
        before, [&](const files::Backup& old) { return old.Path == backup.Path; });
    if (!known) return {{path, backup.Path, true}, Ok()};
  }
  return {{path, "", true}, Ok()};
}

}  // namespace

Outcome<files::WriteState> writeProfileWithBackup(const Dependencies& deps,
                                                     const std::string& key) {
  const profile::ProfileWriter* profile = deps.Profile.get();
  if (profile == nullptr) return {{}, Error("configuration writers are unavailable")};
  if (const auto* stateful = dynamic_cast<const profile::ProfileWriteStateWriter*>(profile)) {
    return stateful->WriteWithBackupState(key);
  }
  if (const auto* backed = dynamic_cast<const profile::ProfileBackupWriter*>(profile)) {
    auto written = backed->WriteWithBackup(key);
    return {{written.value.Path, written.value.Backup, written.ok()}, written.status};
  }
  return writeDiscoveringBackup(deps.Files.get(), profile->Path(),
                                [&] { return profile->Write(key); });
}

Outcome<files::WriteState> writeCodexWithBackup(const Dependencies& deps,
                                                   const std::string& model) {
  const codex::CodexWriter* writer = deps.Codex.get();
  if (writer == nullptr) return {{}, Error("configuration writers are unavailable")};
  if (const auto* stateful = dynamic_cast<const codex::CodexWriteStateWriter*>(writer)) {
    return stateful->WriteWithBackupState(model);
  }
  return writeDiscoveringBackup(deps.Files.get(), writer->Path(),
                                [&] { return writer->Write(model); });
}

Status rollbackProfileWrite(const Dependencies& deps, const std::string& path,
                            const std::string& backup) {
  if (!isBlank(backup)) {
    if (!deps.Files) return Error("backup store is unavailable");
    return deps.Files->Restore(path, backup);
  }
  // No earlier file: taking our block out is going back.
  if (!deps.Profile) return Error("profile writer is unavailable");
  return deps.Profile->RemoveManaged().status;
}

Status rollbackCodexWrite(const Dependencies& deps, const std::string& path,
                          const std::string& backup) {
  if (!isBlank(backup)) {
    if (!deps.Files) return Error("backup store is unavailable");
    return deps.Files->Restore(path, backup);
  }
  if (!deps.Codex) return Error("配置写入器不可用：Codex");
  return deps.Codex->RemoveManaged().status;
}

std::string displayBackup(std::string_view path) {
  if (isBlank(path)) return "(none discovered)";
  return std::string(path);
}

}  // namespace vorlan::app
