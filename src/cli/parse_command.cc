#include "cli/parse_command.h"

#include "base/format.h"
#include "cli/install_args.h"
#include "cli/plugin_args.h"

namespace vorlan::cli {

Result<parsedCommand> parseCommand(std::span<const std::string> args) {
  parsedCommand command;
  command.Name = "install";
  if (args.empty()) return command;

  std::string name = args[0];
  std::span<const std::string> remaining = args.subspan(1);
  if (name.starts_with("-")) {
    name = "install";
    remaining = args;
  }
  if (name == "install") {
    VORLAN_TRY_ASSIGN(command.Install, parseInstallArgs(remaining));
  } else if (name == "doctor") {
    VORLAN_TRY(rejectArguments(remaining));
  } else if (name == "plugin") {
    VORLAN_TRY_ASSIGN(command.Plugin, parsePluginArgs(remaining));
  } else if (name == "update") {
    VORLAN_TRY_ASSIGN(command.Update, parseUpdateArgs(remaining));
  } else if (name == "restore") {
    VORLAN_TRY(parseSingleFlag(name, remaining, "--latest"));
    command.Restore.Latest = remaining.size() == 1;
  } else if (name == "uninstall") {
    VORLAN_TRY(parseSingleFlag(name, remaining, "--yes"));
    command.Uninstall.Yes = remaining.size() == 1;
  } else {
    return Errorf("unknown command %q", name);
  }
  command.Name = std::move(name);
  return command;
}

Status rejectArguments(std::span<const std::string> args) {
  if (args.empty()) return Ok();
  return Errorf("unknown argument %q", args[0]);
}

Status parseSingleFlag(std::string_view command, std::span<const std::string> args,
                       std::string_view allowed) {
  if (args.empty() || (args.size() == 1 && args[0] == allowed)) return Ok();
  return Errorf("unknown argument %q for %s", args[0], command);
}

}  // namespace vorlan::cli
