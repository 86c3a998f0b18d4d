/*
 * Runs the Codex half and then the self-update half, or with Self set only the latter. The Codex
 * half looks codex up before and after the update: the first lookup proves there is something to
 * update, and the second supplies the path and version that are printed. An error ends the run at
 * once, so a failed Codex update never reaches the self-updater.
 */
#include "app/update.h"

#include "app/print.h"
#include "base/format.h"

namespace vorlan::app {
namespace {

Status runCodexUpdate(const Context& ctx, const Dependencies& deps, Writer& out, Writer& err) {
  VORLAN_TRY(deps.Runtime.CheckNodeAndNPM(ctx));
  VORLAN_TRY_ASSIGN(const std::optional<CodexInfo> before, deps.Runtime.DetectCodex(ctx));
  if (!before) return Error("codex CLI is not installed; run vorlan install first");
  // Stands in when deps.In is null, so the update sees end of input and no null pointer is
  // dereferenced.
  StringReader no_input("");
  VORLAN_TRY(deps.Runtime.UpdateCodex(ctx, deps.In != nullptr ? *deps.In : no_input, out, err));
  VORLAN_TRY_ASSIGN(const std::optional<CodexInfo> after, deps.Runtime.DetectCodex(ctx));
  if (!after) {
    return Errorf("codex CLI was not found after update (previously %s at %s)", before->Version,
                  before->Path);
  }
  Printf(out, "Codex updated: %s (%s)\n", after->Path, after->Version);
  return Ok();
}

Status runSelfUpdate(const Context& ctx, const Dependencies& deps, Writer& out, Writer& err) {
  if (!deps.SelfUpdater) return Error("vorlan self-update is unavailable");
  VORLAN_TRY_ASSIGN(const selfupdate::SelfUpdateResult result,
                    deps.SelfUpdater->Update(ctx, deps.Version, out, err));
  // A blank version or a status other than these two prints nothing here and still returns
  // success.
  if (result.Status == selfupdate::kStatusCurrent && !result.CurrentVersion.empty()) {
    Printf(out, "vorlan is up to date: %s\n", result.CurrentVersion);
  } else if (result.Status == selfupdate::kStatusScheduled && !result.TargetVersion.empty()) {
    Printf(out, "vorlan update scheduled: %s", result.TargetVersion);
    if (!result.Path.empty()) Printf(out, " (staged at %s)", result.Path);
    Print(out, "\n");
  }
  return Ok();
}

}  // namespace

Status RunUpdate(const Context& ctx, const UpdateOptions& options, const Dependencies& deps) {
  Writer& out = OrDiscard(deps.Out);
  Writer& err = OrDiscard(deps.Err);
  if (options.Self) return runSelfUpdate(ctx, deps, out, err);
  VORLAN_TRY(runCodexUpdate(ctx, deps, out, err));
  // Codex has already changed by now, so the error says which half succeeded.
  if (Status updated = runSelfUpdate(ctx, deps, out, err); !updated) {
    return Errorf("codex updated successfully, but vorlan self-update failed: %w", updated.error());
  }
  return Ok();
}

}  // namespace vorlan::app
