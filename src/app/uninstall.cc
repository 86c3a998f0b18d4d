#include "app/uninstall.h"

#include <iterator>
#include <string>
#include <vector>

#include "app/print.h"
#include "app/uninstall_internal.h"
#include "base/format.h"
#include "profile/profile_writer.h"

namespace vorlan::app {
namespace {

// Always an error: `operation_err` with what became of the profile.
Error compensateUninstallProfile(const Dependencies& deps, const files::RemovalResult& profile,
                                 const Error& operation_err) {
  // Nothing was changed, so there is nothing to restore and the error stays bare.
  if (!profile.Changed) return operation_err;
  if (profile.BackupPath.empty()) {
    return Errorf("%w; restore profile %s failed: backup unavailable", operation_err, profile.Path);
  }
  if (!deps.Files) {
    return Errorf("%w; restore profile %s failed: backup store unavailable", operation_err,
                  profile.Path);
  }
  // A restore failure is added with %v, so operation_err stays the only wrapped error and callers
  // can still test its code.
  if (auto restored = deps.Files->Restore(profile.Path, profile.BackupPath); !restored) {
    return Errorf("%w; restore profile %s failed: %v", operation_err, profile.Path,
                  restored.error());
  }
  return Errorf("%w; profile %s restored", operation_err, profile.Path);
}

// `operation_err` with what became of each profile the run changed.
Error compensateUninstallProfiles(const Dependencies& deps,
                                  const std::vector<files::RemovalResult>& profiles,
                                  const Error& operation_err) {
  Error err = operation_err;
  for (const files::RemovalResult& profile : profiles) {
    err = compensateUninstallProfile(deps, profile, err);
  }
  return err;
}

// The block taken out of Path() and then of every other profile the
// writer may have put it in; on failure, what was removed so far is given
// back with the error.
Outcome<std::vector<files::RemovalResult>> removeProfiles(const profile::ProfileWriter& writer) {
  std::vector<files::RemovalResult> removed;
  auto primary = writer.RemoveManaged();
  removed.push_back(primary.Value);
  if (!primary.succeeded()) {
    return {removed, Errorf("remove profile %s: %w", writer.Path(), primary.error())};
  }
  const auto* others = dynamic_cast<const profile::OtherProfilesRemover*>(&writer);
  if (others == nullptr) return {removed, Ok()};
  for (const std::string& path : others->OtherProfilePaths()) {
    auto other = others->RemoveManagedAt(path);
    removed.push_back(other.Value);
    if (!other.succeeded()) return {removed, Errorf("remove profile %s: %w", path, other.error())};
  }
  return {removed, Ok()};
}

}  // namespace

Status RunUninstall(const Context& ctx, const UninstallOptions& options, const Dependencies& deps) {
  VORLAN_TRY(ctx.Err());
  if (!deps.Profile || !deps.Codex) return Error("configuration writers are unavailable");
  if (!options.Yes) {
    if (!deps.Prompt) return Error("prompt is unavailable");
    VORLAN_TRY_ASSIGN(const bool confirmed, deps.Prompt->Confirm("移除 Vorlan 配置？"));
    if (!confirmed) return Ok();
  }
  VORLAN_TRY(ctx.Err());

  auto profiles = removeProfiles(*deps.Profile);
  if (!profiles.succeeded())
    return compensateUninstallProfiles(deps, profiles.Value, profiles.error());
  if (auto live = ctx.Err(); !live) {
    return compensateUninstallProfiles(deps, profiles.Value, live.error());
  }
  auto codex = deps.Codex->RemoveManaged();
  if (!codex.succeeded()) {
    return compensateUninstallProfiles(
        deps, profiles.Value,
        Errorf("remove Codex config %s: %w", deps.Codex->Path(), codex.error()));
  }
  Writer& out = OrDiscard(deps.Out);
  printRemoval(out, "profile", profiles.Value.front());
  // The other profiles are named only where a block was found.
  for (auto other = std::next(profiles.Value.begin()); other != profiles.Value.end(); ++other) {
    if (other->Changed) printRemoval(out, "profile", *other);
  }
  printRemoval(out, "Codex", codex.Value);
  return Ok();
}

void printRemoval(Writer& out, std::string_view label, const files::RemovalResult& result) {
  if (!result.Changed) {
    Printf(out, "%s 无可移除的 Vorlan 配置：%s\n", label, result.Path);
    return;
  }
  Printf(out, result.Removed ? "已删除 %s 配置：%s" : "已移除 %s 配置：%s", label, result.Path);
  if (!result.BackupPath.empty()) Printf(out, "（备份：%s）", result.BackupPath);
  Print(out, "\n");
}

}  // namespace vorlan::app
