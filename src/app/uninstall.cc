/*
 * Removes the profile part first and the Codex part second, and prints a line for each only once
 * both have succeeded. A failure or cancellation after the first step goes through
 * compensateUninstallProfile, which tries to restore the profile from its backup and adds the
 * outcome to the original error. The Codex removal has no such undo.
 */
#include "app/uninstall.h"

#include "app/print.h"
#include "app/uninstall_internal.h"
#include "base/format.h"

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

}  // namespace

Status RunUninstall(const Context& ctx, const UninstallOptions& options, const Dependencies& deps) {
  VORLAN_TRY(ctx.Err());
  if (!deps.Profile || !deps.Codex) return Error("configuration writers are unavailable");
  if (!options.Yes) {
    if (!deps.Prompt) return Error("prompt is unavailable");
    VORLAN_TRY_ASSIGN(const bool confirmed, deps.Prompt->Confirm("移除 Vorlan 配置？"));
    if (!confirmed) return Ok();
  }
  // The context may have been cancelled while the prompt waited for an answer.
  VORLAN_TRY(ctx.Err());

  auto profile = deps.Profile->RemoveManaged();
  // The result is passed on even for a failed removal, because its Changed flag decides whether a
  // restore is tried.
  if (!profile.ok()) {
    return compensateUninstallProfile(
        deps, profile.value,
        Errorf("remove profile %s: %w", deps.Profile->Path(), profile.error()));
  }
  if (auto live = ctx.Err(); !live) {
    return compensateUninstallProfile(deps, profile.value, live.error());
  }
  auto codex = deps.Codex->RemoveManaged();
  if (!codex.ok()) {
    return compensateUninstallProfile(
        deps, profile.value,
        Errorf("remove Codex config %s: %w", deps.Codex->Path(), codex.error()));
  }
  Writer& out = OrDiscard(deps.Out);
  printRemoval(out, "profile", profile.value);
  printRemoval(out, "Codex", codex.value);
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
