/*
 * Takes one plugin command through three stages: check the options, probe the Codex CLI, then act.
 * Bad input therefore fails before any process starts, and an adapter is written only for a CLI
 * that supports plugins. The preset listing leaves before the probe and needs no Codex at all.
 * When a registry is present and the source is the built-in mirror, the checked argument list is
 * replaced by one that names the local adapter; otherwise it goes to Codex as built.
 */
#include "app/plugin.h"

#include <optional>
#include <string>
#include <vector>

#include "app/plugin_catalog_listing.h"
#include "app/plugin_codex_args.h"
#include "app/plugin_presets.h"
#include "base/format.h"
#include "base/text.h"
#include "json/value.h"
#include "json/writer.h"
#include "plugin/mirror_registry.h"

namespace vorlan::app {
namespace {

// Holds references only. The fallback reader is a local of RunPlugin, so a Streams must not be
// kept beyond that call.
struct Streams {
  Reader& in;
  Writer& out;
  Writer& err;
};

// Compares exactly, without trimming, so text typed by the user has to be trimmed by the caller.
bool isMirrorSource(std::string_view source) {
  return source == plugin::DefaultMarketplaceSource();
}

// Writes the adapter of the mirror at `ref` and says where it is.
Result<plugin::MarketplaceHandle> ensureMirrorAdapter(const Context& ctx,
                                                      const plugin::MarketplaceRegistry& registry,
                                                      const std::string& ref) {
  // Errors of both steps go back without added context, and a failed catalog read leaves the
  // adapter untouched.
  VORLAN_TRY_ASSIGN(auto catalog, registry.Catalog(ctx, ref));
  return registry.EnsureMarketplace(ctx, catalog);
}

// The Codex CLI registers the local adapter in place of the mirror: the
// ref is already written into it.
std::vector<std::string> adapterAddArgs(const plugin::MarketplaceHandle& handle, bool json) {
  std::vector<std::string> args = {"plugin", "marketplace", "add", handle.Path};
  if (json) args.emplace_back("--json");
  return args;
}

// Rewrites the adapter from the mirror's default ref and reports its path. No Codex command runs
// here.
Status refreshMirror(const Context& ctx, const plugin::MarketplaceRegistry& registry, bool json,
                     Writer& out) {
  VORLAN_TRY_ASSIGN(auto handle,
                    ensureMirrorAdapter(ctx, registry, std::string(kMirrorCatalogRef)));
  if (!json) return out.Write(Sprintf("已刷新插件 marketplace：%s\n", handle.Path));
  const json::Value line = json::Value::Object({
      {"marketplaceName", json::Value::String(handle.Name)},
      {"root", json::Value::String(handle.Path)},
  });
  // A failed write gets context in the JSON form only; the plain form above returns the writer's
  // error as it is.
  if (auto written = out.Write(json::Write(line, json::Layout::kCompact) + "\n"); !written) {
    return Errorf("encode plugin marketplace refresh: %w", written.error());
  }
  return Ok();
}

// Registers the preset's marketplace, then adds its plugin from there.
Status installPreset(const Context& ctx, const plugin::Preset& preset,
                     std::vector<std::string> args, const PluginOptions& options,
                     const Dependencies& deps, Streams streams) {
  // With no registry, or for a preset from another source, `args` stays the list from pluginArgs
  // with the preset's own source and ref.
  if (deps.PluginRegistry && isMirrorSource(preset.Source)) {
    VORLAN_TRY_ASSIGN(auto handle, ensureMirrorAdapter(ctx, *deps.PluginRegistry, preset.Ref));
    args = adapterAddArgs(handle, options.JSON);
  }
  // Has to come first, because the selector below names a marketplace that Codex must already
  // know.
  VORLAN_TRY(deps.Runtime.RunCodex(ctx, args, streams.in, streams.out, streams.err));
  const std::string selector = preset.Plugin + "@" + preset.Marketplace;
  std::vector<std::string> add = {"plugin", "add", selector};
  if (options.JSON) add.emplace_back("--json");
  // The registration is not undone when this step fails. The message gives the selector, such as
  // superpowers@superpowers-dev, so that the plugin step alone can be repeated.
  if (auto added = deps.Runtime.RunCodex(ctx, add, streams.in, streams.out, streams.err); !added) {
    return Errorf("add plugin %s after marketplace registration (retry selector %s): %w",
                  preset.Plugin, selector, added.error());
  }
  return Ok();
}

}  // namespace

Status RunPlugin(const Context& ctx, const PluginOptions& options, const Dependencies& deps) {
  StringReader no_input("");
  const Streams streams{deps.In != nullptr ? *deps.In : no_input, OrDiscard(deps.Out),
                        OrDiscard(deps.Err)};
  const plugin::MarketplaceRegistry* registry = deps.PluginRegistry.get();

  // Stands before the probe so that presets can be listed on a machine without Codex.
  if (options.Action == PluginCommand::kCatalog) {
    VORLAN_TRY_ASSIGN(auto presets, availablePluginPresets(ctx, registry));
    return printPluginCatalog(options.JSON, streams.out, presets);
  }
  // Set for a preset install only; the last lines use it to choose between one Codex run and two.
  std::optional<plugin::Preset> preset;
  if (options.Action == PluginCommand::kInstallPreset) {
    VORLAN_TRY_ASSIGN(preset, resolvePluginPreset(ctx, options.Preset, registry));
  }
  // Runs for mirror commands too. Their list is replaced later, but the source and ref have been
  // checked by then.
  VORLAN_TRY_ASSIGN(std::vector<std::string> args, pluginArgs(preset, options));
  const bool adds_mirror = options.Action == PluginCommand::kMarketplaceAdd &&
                           isMirrorSource(text::TrimSpace(options.Source));
  // Refused with or without a registry, since the adapter's argument list has no place for sparse
  // paths.
  if (adds_mirror && !options.Sparse.empty()) {
    return Error("--sparse is not supported for the built-in domestic marketplace adapter");
  }

  VORLAN_TRY_ASSIGN(bool supported, deps.Runtime.DetectCodexPlugin(ctx));
  if (!supported) {
    return Error(
        "installed Codex CLI does not support plugins; upgrade Codex CLI to a version with plugin "
        "marketplace support");
  }

  // The name is compared as typed. An upgrade with no name, or with spaces around it, goes to
  // Codex instead.
  if (registry != nullptr && options.Action == PluginCommand::kMarketplaceUpgrade &&
      options.Marketplace == plugin::kDefaultMarketplaceName) {
    return refreshMirror(ctx, *registry, options.JSON, streams.out);
  }
  if (registry != nullptr && adds_mirror) {
    // A ref of blanks was already refused by pluginArgs, so empty means none was given and "main"
    // is read; " v2 " reads "v2".
    const std::string_view ref = text::TrimSpace(options.Ref);
    VORLAN_TRY_ASSIGN(auto handle, ensureMirrorAdapter(ctx, *registry,
                                                       ref.empty() ? std::string(kMirrorCatalogRef)
                                                                   : std::string(ref)));
    args = adapterAddArgs(handle, options.JSON);
  }
  if (!preset) return deps.Runtime.RunCodex(ctx, args, streams.in, streams.out, streams.err);
  return installPreset(ctx, *preset, std::move(args), options, deps, streams);
}

}  // namespace vorlan::app
