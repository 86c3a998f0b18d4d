/*
 * Turns the words after "plugin" into PluginOptions in three steps: a walk sorts flags and
 * operands into one Collected, the operands then choose the action, and last the flags are checked
 * against that action. Flags may therefore stand anywhere on the line, and a fault met in the walk
 * is reported before one in the command words.
 */
#include "cli/plugin_args.h"

#include <vector>

#include "base/format.h"
#include "base/long_flag.h"
#include "base/text.h"

namespace vorlan::cli {
namespace {

using app::PluginCommand;

// Everything the walk over the arguments collects.
struct Collected {
  // Words without a leading dash, in line order. An empty word counts too, so remove "" has a
  // selector.
  std::vector<std::string> Operands;
  bool JSON = false;
  bool Available = false;
  // Kept apart from Ref so that a repeat is noticed and the later checks can ask whether the flag
  // was given.
  bool HasRef = false;
  std::string Ref;
  bool HasMarketplace = false;
  std::string Marketplace;
  // The one flag that may repeat; its values keep their order and may be empty.
  std::vector<std::string> Sparse;
};

// Handles the flag at args[index]. When the value is a separate word, index moves onto it, so that
// the caller's loop steps past both.
Status collectFlag(std::span<const std::string> args, std::size_t& index, Collected& into) {
  const std::string& arg = args[index];
  const std::optional<flags::LongFlag> flag = flags::splitLongFlag(arg);
  if (!flag) return Errorf("unknown argument %q", arg);
  const std::string_view name = flag->Name;
  if (name == "json" || name == "available") {
    // Still true from an earlier --json, so a second one fails with the same message as
    // --json=true.
    bool& field = name == "json" ? into.JSON : into.Available;
    if (flag->HasValue || field) return Errorf("invalid or duplicate flag --%s", name);
    field = true;
    return Ok();
  }
  // Refused before a value is looked for, so --verbose is reported as unknown and not as lacking a
  // value.
  if (name != "ref" && name != "sparse" && name != "marketplace") {
    return Errorf("unknown argument %q", arg);
  }
  VORLAN_TRY_ASSIGN(const std::string_view value, flags::takeFlagValue(*flag, args, index));
  if (name == "sparse") {
    into.Sparse.emplace_back(value);
    return Ok();
  }
  // Only the test trims: " v1 " is stored with its spaces. It comes before the repeat check, so a
  // blank second --marketplace is called empty.
  if (text::TrimSpace(value).empty()) return Errorf("--%s must not be empty", name);
  bool& seen = name == "ref" ? into.HasRef : into.HasMarketplace;
  if (seen) return Errorf("flag provided more than once: --%s", name);
  seen = true;
  (name == "ref" ? into.Ref : into.Marketplace) = value;
  return Ok();
}

// The action and the operand it takes, from the command words.
Status applyOperands(const Collected& collected, app::PluginOptions& options) {
  const std::vector<std::string>& words = collected.Operands;
  if (words.empty()) return Error("plugin command is required");
  const std::string& command = words[0];
  const std::span<const std::string> rest = std::span(words).subspan(1);
  if (command == "catalog" || command == "list") {
    if (!rest.empty()) return Errorf("unexpected argument %q", rest[0]);
    options.Action = command == "catalog" ? PluginCommand::kCatalog : PluginCommand::kList;
    return Ok();
  }
  if (command == "install") {
    if (rest.size() != 1) return Error("plugin install requires a preset");
    options.Action = PluginCommand::kInstallPreset;
    options.Preset = rest[0];
    return Ok();
  }
  if (command == "add" || command == "remove") {
    if (rest.size() != 1) return Errorf("plugin %s requires a selector", command);
    options.Action = command == "add" ? PluginCommand::kAdd : PluginCommand::kRemove;
    options.Selector = rest[0];
    return Ok();
  }
  if (command != "marketplace") return Errorf("unknown plugin command %q", command);

  if (rest.empty()) return Error("marketplace action is required");
  const std::string& action = rest[0];
  const std::span<const std::string> names = rest.subspan(1);
  if (action == "add") {
    if (names.size() != 1) return Error("marketplace add requires a source");
    options.Action = PluginCommand::kMarketplaceAdd;
    options.Source = names[0];
  } else if (action == "list") {
    // Refused here, before checkFlagCombinations could answer with its more general message.
    if (!names.empty() || collected.HasMarketplace) {
      return Error("marketplace list does not accept a marketplace");
    }
    options.Action = PluginCommand::kMarketplaceList;
  } else if (action == "remove") {
    if (names.size() != 1) return Error("marketplace remove requires a name");
    options.Action = PluginCommand::kMarketplaceRemove;
    options.Marketplace = names[0];
  } else if (action == "upgrade") {
    if (names.size() > 1) return Error("marketplace upgrade accepts at most one name");
    options.Action = PluginCommand::kMarketplaceUpgrade;
    if (!names.empty()) options.Marketplace = names[0];
  } else {
    return Errorf("unknown marketplace action %q", action);
  }
  return Ok();
}

// Needs the action already chosen. The first fault in this order is reported: list --sparse a
// --ref r complains of --sparse.
Status checkFlagCombinations(const Collected& collected, const app::PluginOptions& options) {
  const PluginCommand action = options.Action;
  if (!collected.Sparse.empty() && action != PluginCommand::kMarketplaceAdd) {
    return Error("--sparse is only supported for marketplace add");
  }
  if (collected.HasRef && action != PluginCommand::kMarketplaceAdd) {
    return Error("--ref is only supported for marketplace add");
  }
  if (collected.Available && action != PluginCommand::kList) {
    return Error("--available is only supported for plugin list");
  }
  // Only list gets here with --available, as the check before turned other actions away.
  if (collected.Available && !collected.JSON) return Error("--available requires --json");
  if (collected.HasMarketplace) {
    if (action == PluginCommand::kMarketplaceUpgrade) {
      return Error("--marketplace is not supported for marketplace upgrade");
    }
    if (action != PluginCommand::kAdd && action != PluginCommand::kList &&
        action != PluginCommand::kRemove) {
      return Error("--marketplace is not supported for this command");
    }
  }
  return Ok();
}

}  // namespace

Result<app::PluginOptions> parsePluginArgs(std::span<const std::string> args) {
  Collected collected;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!args[i].empty() && args[i].starts_with("-")) {
      VORLAN_TRY(collectFlag(args, i, collected));
    } else {
      collected.Operands.push_back(args[i]);
    }
  }
  app::PluginOptions options;
  VORLAN_TRY(applyOperands(collected, options));
  VORLAN_TRY(checkFlagCombinations(collected, options));
  options.JSON = collected.JSON;
  options.Available = collected.Available;
  options.Ref = collected.Ref;
  options.Sparse = collected.Sparse;
  // Guarded because applyOperands may have filled the field: marketplace remove m would otherwise
  // lose its name to an empty string.
  if (collected.HasMarketplace) options.Marketplace = collected.Marketplace;
  return options;
}

}  // namespace vorlan::cli
