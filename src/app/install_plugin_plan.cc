/*
 * Works out which plugins an install adds or removes and returns that as a plan for the caller to
 * run later. Given IDs, and runs without options.Interactive, go straight to the choice of
 * installs; the full installer first asks Codex what is installed and may turn to removal instead.
 * choosePluginIDs makes the choice and records whether an unreadable catalog was the cause of a
 * failure. resolveInstallPluginIDs relies on that record to decide on a second attempt without the
 * registry.
 */
#include "app/install_plugin_plan.h"

#include <expected>

#include "app/plugin_presets.h"
#include "app/print.h"
#include "base/format.h"
#include "base/text.h"

namespace vorlan::app {
namespace {

// A failure of the interactive choice, and whether it was the mirror's
// catalog that could not be read (the selection itself may fail too).
struct ChoiceFailure {
  Error error;
  // Set only where listing the presets fails, and the one thing that permits the fallback.
  bool catalog_unreadable = false;
};

std::expected<std::vector<std::string>, ChoiceFailure> choosePluginIDs(
    const Context& ctx, const InstallOptions& options, bool interactive, ui::Prompter* prompt,
    const plugin::MarketplaceRegistry* registry) {
  std::vector<std::string> ids;
  // Given IDs win even in an interactive run. Order and repeats are kept, so " superpowers ",
  // "github", "superpowers" gives three trimmed entries.
  if (!options.PluginIDs.empty()) {
    for (const std::string& given : options.PluginIDs) {
      const std::string id(text::TrimSpace(given));
      auto preset = resolvePluginPreset(ctx, id, registry);
      // catalog_unreadable stays false here even when the mirror caused the failure, so IDs the
      // user named do not lead to the built-in fallback.
      if (!preset) return std::unexpected(ChoiceFailure{preset.error()});
      ids.push_back(id);
    }
    return ids;
  }
  if (!interactive) return ids;
  if (prompt == nullptr) {
    return std::unexpected(ChoiceFailure{Error("interactive prompt is unavailable")});
  }
  auto presets = availablePluginPresets(ctx, registry);
  if (!presets) return std::unexpected(ChoiceFailure{presets.error(), true});
  auto chosen = prompt->SelectPlugins("可选插件：", *presets);
  if (!chosen) return std::unexpected(ChoiceFailure{chosen.error()});
  return *std::move(chosen);
}

// The text before and after the last "@" of a plugin ID, when there is
// one after its first character.
struct SplitID {
  // Both views point into the ID passed to splitPluginID, so that string must outlive them.
  std::string_view plugin;
  std::string_view marketplace;
};

std::optional<SplitID> splitPluginID(std::string_view id) {
  // Searching from the end splits "a@b@c" into "a@b" and "c". "@x" has its only "@" at position 0
  // and is not split.
  const std::size_t at = id.rfind('@');
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  return SplitID{id.substr(0, at), id.substr(at + 1)};
}

}  // namespace

Result<std::vector<std::string>> resolvePluginIDs(const Context& ctx, const InstallOptions& options,
                                                  bool interactive, ui::Prompter* prompt,
                                                  const plugin::MarketplaceRegistry* registry) {
  auto ids = choosePluginIDs(ctx, options, interactive, prompt, registry);
  if (!ids) return ids.error().error;
  return *std::move(ids);
}

Result<std::vector<std::string>> resolveInstallPluginIDs(const Context& ctx,
                                                         const InstallOptions& options,
                                                         bool interactive,
                                                         const Dependencies& deps) {
  auto ids =
      choosePluginIDs(ctx, options, interactive, deps.Prompt.get(), deps.PluginRegistry.get());
  if (ids) return *std::move(ids);
  // ctx.Err() tests true while the run is live, so !ctx.Err() is the cancelled case. A cancelled
  // run returns the error as it is, with no notice and no second attempt.
  if (!ids.error().catalog_unreadable || !ctx.Err()) return ids.error().error;
  // The message may carry what the server sent.
  Printf(OrDiscard(deps.Err), "无法读取远程插件目录，将使用内置插件清单：%s\n",
         text::EscapeControls(ids.error().error.Message()));
  // The catalog failed before SelectPlugins was reached, so the user sees the selection only once.
  return resolvePluginIDs(ctx, options, interactive, deps.Prompt.get(), nullptr);
}

Result<PluginPlan> resolveInstallPluginPlan(const Context& ctx, const InstallOptions& options,
                                            bool interactive, const Dependencies& deps) {
  PluginPlan plan;
  if (!options.PluginIDs.empty() || !options.Interactive) {
    VORLAN_TRY_ASSIGN(plan.Installs, resolveInstallPluginIDs(ctx, options, interactive, deps));
    return plan;
  }
  if (!deps.Prompt) return Error("interactive prompt is unavailable");
  VORLAN_TRY_ASSIGN(auto codex, deps.Runtime.DetectCodex(ctx));
  std::vector<InstalledPlugin> installed;
  // A missing Codex, or one without plugin support, leaves the list empty and merely skips the
  // action question. A failed detection or listing ends the plan.
  if (codex) {
    VORLAN_TRY_ASSIGN(bool supported, deps.Runtime.DetectCodexPlugin(ctx));
    if (supported) {
      VORLAN_TRY_ASSIGN(installed, deps.Runtime.ListInstalledPlugins(ctx));
    }
  }
  if (!installed.empty()) {
    VORLAN_TRY_ASSIGN(ui::PluginAction action, deps.Prompt->SelectPluginAction("插件操作："));
    switch (action) {
      case ui::PluginAction::kSkip: return plan;
      case ui::PluginAction::kInstall: break;
      case ui::PluginAction::kUninstall: {
        // The answers can serve as removal selectors because installedPluginPresets keeps the full
        // plugin ID as the preset's ID.
        VORLAN_TRY_ASSIGN(plan.Removals, deps.Prompt->SelectPlugins(
                                             "已安装插件：", installedPluginPresets(installed)));
        return plan;
      }
      default: return Errorf("unknown plugin action %q", ui::PluginActionName(action));
    }
  }
  VORLAN_TRY_ASSIGN(plan.Installs, resolveInstallPluginIDs(ctx, options, true, deps));
  return plan;
}

std::vector<plugin::Preset> installedPluginPresets(const std::vector<InstalledPlugin>& installed) {
  std::vector<plugin::Preset> presets;
  for (const InstalledPlugin& entry : installed) {
    const std::optional<SplitID> split = splitPluginID(entry.PluginID);
    plugin::Preset preset;
    preset.ID = entry.PluginID;
    const std::string_view name = text::TrimSpace(entry.Name);
    preset.DisplayName = name.empty() ? entry.PluginID : std::string(name);
    preset.Ref = std::string(text::TrimSpace(entry.Version));
    preset.Marketplace = std::string(text::TrimSpace(entry.MarketplaceName));
    // The marketplace reported for the entry wins over the one in its ID: "docs@m" with "other"
    // gives "other", while "name@market" with a blank one gives "market".
    if (preset.Marketplace.empty() && split) preset.Marketplace = std::string(split->marketplace);
    // The ID's plugin part is used only when the display name is the ID itself. "docs@m" named
    // "Docs" gives "Docs"; with a blank name it gives "docs".
    preset.Plugin = split && preset.DisplayName == entry.PluginID ? std::string(split->plugin)
                                                                  : preset.DisplayName;
    presets.push_back(std::move(preset));
  }
  return presets;
}

}  // namespace vorlan::app
