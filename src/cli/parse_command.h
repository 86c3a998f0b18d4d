// The command word and its arguments, parsed into one record.
#pragma once

#include <span>
#include <string>

#include "app/options.h"
#include "base/error.h"

namespace vorlan::cli {

// Only the member that belongs to Name is filled.
struct ParsedCommand {
  std::string Name{};  // "install" for an empty line or one that begins with an option
  app::InstallOptions Install{};
  app::PluginOptions Plugin{};
  app::RestoreOptions Restore{};
  app::UninstallOptions Uninstall{};
  app::UpdateOptions Update{};
  friend bool operator==(const ParsedCommand&, const ParsedCommand&) = default;
};

// The command word looked up in the command table, and its arguments
// parsed by its row.
Result<ParsedCommand> parseCommand(std::span<const std::string> args);

}  // namespace vorlan::cli
