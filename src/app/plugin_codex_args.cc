/*
 * Turns a plugin action and its options into the words of one Codex CLI call. pluginArgs picks the
 * fixed words by action and passes option text through a validator before adding it; the first
 * failure returns its error in place of a list. The add, remove and list actions share one
 * --marketplace step after the switch, and --json comes last. With selector " docs ", marketplace
 * "m" and JSON set, add gives: plugin add docs --marketplace m --json.
 */
#include "app/plugin_codex_args.h"

#include "base/format.h"
#include "base/text.h"
#include "plugin/checks.h"

namespace vorlan::app {

std::string_view pluginCommandName(PluginCommand action) {
  switch (action) {
    case PluginCommand::kCatalog: return "catalog";
    case PluginCommand::kInstallPreset: return "install-preset";
    case PluginCommand::kList: return "list";
    case PluginCommand::kAdd: return "add";
    case PluginCommand::kRemove: return "remove";
    case PluginCommand::kMarketplaceAdd: return "marketplace-add";
    case PluginCommand::kMarketplaceList: return "marketplace-list";
    case PluginCommand::kMarketplaceRemove: return "marketplace-remove";
    case PluginCommand::kMarketplaceUpgrade: return "marketplace-upgrade";
  }
  // The switch has no default, so a compiler can warn when a new enumerator gets no name; a value
  // outside the enum ends here as an empty name.
  return "";
}

// Trimming comes first, so a lone tab counts as empty and not as a control character, while
// "a\x7f" fails the second check. Spaces inside the value stay.
Result<std::string> validatePluginName(std::string_view value, std::string_view label) {
  const std::string_view trimmed = text::TrimSpace(value);
  if (trimmed.empty()) return Errorf("%s must not be empty", label);
  if (text::ContainsControl(trimmed)) return Errorf("%s contains a control character", label);
  return std::string(trimmed);
}

namespace {

Status appendMarketplaceAdd(const PluginOptions& options, std::vector<std::string>& args) {
  VORLAN_TRY_ASSIGN(std::string source, plugin::ValidateSource(options.Source));
  args = {"plugin", "marketplace", "add", std::move(source)};
  // Emptiness is tested before any trimming: an unset ref leaves the flag out, but a ref of one
  // space still goes to ValidateRef and can fail the call.
  if (!options.Ref.empty()) {
    VORLAN_TRY_ASSIGN(std::string ref, plugin::ValidateRef(options.Ref));
    args.insert(args.end(), {"--ref", std::move(ref)});
  }
  for (const std::string& sparse : options.Sparse) {
    VORLAN_TRY_ASSIGN(std::string path, plugin::ValidateSparsePath(sparse));
    args.insert(args.end(), {"--sparse", std::move(path)});
  }
  return Ok();
}

}  // namespace

Result<std::vector<std::string>> pluginArgs(const std::optional<plugin::Preset>& preset,
                                            const PluginOptions& options) {
  std::vector<std::string> args;
  bool takes_marketplace = false;
  switch (options.Action) {
    case PluginCommand::kInstallPreset:
      if (!preset) return Error("plugin preset is unavailable");
      args = {"plugin", "marketplace", "add", preset->Source, "--ref", preset->Ref};
      if (options.JSON) args.emplace_back("--json");
      return args;
    case PluginCommand::kAdd:
    case PluginCommand::kRemove: {
      VORLAN_TRY_ASSIGN(std::string selector,
                        validatePluginName(options.Selector, "plugin selector"));
      args = {"plugin", std::string(pluginCommandName(options.Action)), std::move(selector)};
      takes_marketplace = true;
      break;
    }
    case PluginCommand::kList:
      args = {"plugin", "list"};
      if (options.Available) args.emplace_back("--available");
      takes_marketplace = true;
      break;
    case PluginCommand::kMarketplaceAdd: VORLAN_TRY(appendMarketplaceAdd(options, args)); break;
    case PluginCommand::kMarketplaceList:
      if (!options.Marketplace.empty()) {
        return Error("marketplace is not supported for marketplace-list");
      }
      args = {"plugin", "marketplace", "list"};
      break;
    case PluginCommand::kMarketplaceRemove: {
      VORLAN_TRY_ASSIGN(std::string name, validatePluginName(options.Marketplace, "marketplace"));
      args = {"plugin", "marketplace", "remove", std::move(name)};
      break;
    }
    case PluginCommand::kMarketplaceUpgrade:
      args = {"plugin", "marketplace", "upgrade"};
      // An empty name is valid here and gives the command without one; a name of blanks is not
      // empty and fails in validatePluginName.
      if (!options.Marketplace.empty()) {
        VORLAN_TRY_ASSIGN(std::string name, validatePluginName(options.Marketplace, "marketplace"));
        args.push_back(std::move(name));
      }
      break;
    // kCatalog has a name but no Codex command, so it ends here with: unknown plugin action
    // "catalog".
    default: return Errorf("unknown plugin action %q", pluginCommandName(options.Action));
  }
  if (takes_marketplace && !options.Marketplace.empty()) {
    VORLAN_TRY_ASSIGN(std::string name, validatePluginName(options.Marketplace, "marketplace"));
    args.insert(args.end(), {"--marketplace", std::move(name)});
  }
  if (options.JSON) args.emplace_back("--json");
  return args;
}

}  // namespace vorlan::app
