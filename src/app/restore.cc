/*
 * Restores two files as a pair: Codex first, then the profile, with Codex put back if the profile
 * fails or the context is cancelled between the two. Both backup lists are read before anything
 * changes, and the selected backups are checked against those same lists. The Codex list is also
 * kept for the undo, which compares it with a fresh one when the restore state names neither a
 * created file nor a backup.
 */
#include "app/restore.h"

#include <algorithm>

#include "app/print.h"
#include "app/restore_internal.h"
#include "base/format.h"
#include "files/filestore.h"

namespace vorlan::app {
namespace {

bool listed(const std::vector<files::Backup>& backups, std::string_view path) {
  return std::ranges::any_of(backups,
                             [&](const files::Backup& backup) { return backup.Path == path; });
}

struct Choice {
  files::Backup profile;
  files::Backup codex;
};

Result<Choice> chooseBackups(const RestoreOptions& options, const Dependencies& deps,
                             const std::string& profile_path,
                             const std::vector<files::Backup>& profile_backups,
                             const std::string& codex_path,
                             const std::vector<files::Backup>& codex_backups) {
  // Needs both lists non-empty and newest first; RunRestore turns empty lists away before calling.
  Choice choice{profile_backups.front(), codex_backups.front()};
  // The defaults are checked even when the prompt will replace them, so a list headed by a foreign
  // name is refused before the user is asked.
  VORLAN_TRY(validateSelectedBackup(profile_path, profile_backups, choice.profile));
  VORLAN_TRY(validateSelectedBackup(codex_path, codex_backups, choice.codex));
  if (options.Latest) return choice;

  if (!deps.Prompt) return Error("prompt is unavailable");
  VORLAN_TRY_ASSIGN(choice.profile, deps.Prompt->SelectBackup(profile_path, profile_backups));
  VORLAN_TRY_ASSIGN(choice.codex, deps.Prompt->SelectBackup(codex_path, codex_backups));
  // The prompt is outside code: only a listed backup of the file may be
  // copied over it.
  VORLAN_TRY(validateSelectedBackup(profile_path, profile_backups, choice.profile));
  VORLAN_TRY(validateSelectedBackup(codex_path, codex_backups, choice.codex));
  return choice;
}

}  // namespace

Status RunRestore(const Context& ctx, const RestoreOptions& options, const Dependencies& deps) {
  if (!deps.Files) return Error("backup store is unavailable");
  VORLAN_TRY(ctx.Err());
  if (!deps.Profile || !deps.Codex) return Error("configuration writers are unavailable");
  const files::BackupStore& files = *deps.Files;
  const std::string profile_path = deps.Profile->Path();
  const std::string codex_path = deps.Codex->Path();

  VORLAN_TRY_ASSIGN(const auto profile_backups, files.ListBackups(profile_path));
  VORLAN_TRY_ASSIGN(const auto codex_backups, files.ListBackups(codex_path));
  Writer& out = OrDiscard(deps.Out);
  // Each missing side is printed before returning, so a user with neither backup sees both paths
  // in one run.
  if (profile_backups.empty() || codex_backups.empty()) {
    if (profile_backups.empty()) Printf(out, "备份缺失：%s\n", profile_path);
    if (codex_backups.empty()) Printf(out, "备份缺失：%s\n", codex_path);
    return Error("both profile and Codex backups are required");
  }
  VORLAN_TRY_ASSIGN(const Choice choice, chooseBackups(options, deps, profile_path, profile_backups,
                                                       codex_path, codex_backups));
  // The prompt may have waited a long time, and this is the last check made while both files are
  // untouched.
  VORLAN_TRY(ctx.Err());

  auto codex_state = files.RestoreWithState(codex_path, choice.codex.Path);
  if (!codex_state) return Errorf("restore Codex %s: %w", codex_path, codex_state.error());

  // Codex has changed by now, so a cancellation has to undo it before returning. A successful undo
  // yields the plain context error; a failed one adds its own text with %v, leaving the
  // cancellation as the cause.
  if (auto live = ctx.Err(); !live) {
    auto rollback = rollbackTarget(files, codex_path, codex_backups, *codex_state);
    if (rollback) return live.error();
    return Errorf("restore cancelled: %w; rollback Codex %s failed: %v", live.error(), codex_path,
                  rollback.error());
  }

  auto profile_state = files.RestoreWithState(profile_path, choice.profile.Path);
  if (profile_state) {
    Printf(out, "已恢复 profile：%s\n", profile_path);
    Printf(out, "已恢复 Codex：%s\n", codex_path);
    return Ok();
  }
  // The profile error is the %w cause in both outcomes below, so callers can still match its code.
  auto rollback = rollbackTarget(files, codex_path, codex_backups, *codex_state);
  if (rollback) {
    return Errorf("restore profile %s: %w; Codex %s rolled back", profile_path,
                  profile_state.error(), codex_path);
  }
  return Errorf("restore profile %s: %w; rollback Codex %s failed: %v", profile_path,
                profile_state.error(), codex_path, rollback.error());
}

Status validateSelectedBackup(std::string_view target, const std::vector<files::Backup>& available,
                              const files::Backup& selected) {
  // Both tests are needed: for /home/u/.zshrc, a listed /home/u/.zshrc.old fails on its name, and
  // a well-named backup absent from the list fails the second.
  if (files::IsManagedBackup(target, selected.Path) && listed(available, selected.Path)) {
    return Ok();
  }
  return Errorf("selected backup %q is not a managed backup for %s", selected.Path, target);
}

Status rollbackTarget(const files::BackupStore& store, std::string_view target,
                      const std::vector<files::Backup>& before, const files::RestoreState& state) {
  // A created file had no earlier content to put back, so this case comes before the backup path
  // is considered.
  if (state.Created) return store.RollbackCreated(target, state);
  if (!state.BackupPath.empty()) return store.Restore(target, state.BackupPath);
  return rollbackRestore(store, target, before);
}

// Finds the copy the restore took by comparing lists: with 20260101000000 before and
// 20260103000000 added after, the latter is put back. The first list must therefore predate the
// restore.
Status rollbackRestore(const files::BackupStore& store, std::string_view target,
                       const std::vector<files::Backup>& before) {
  VORLAN_TRY_ASSIGN(const auto after, store.ListBackups(target));
  if (const std::string taken = files::AddedBackup(before, after); !taken.empty()) {
    return store.Restore(target, taken);
  }
  return Errorf("no backup of %s was taken by the restore to roll back to", target);
}

}  // namespace vorlan::app
