// The command word and its arguments, parsed into one record.
#pragma once

#include <span>
#include <string>

#include "app/options.h"
#include "base/error.h"

namespace vorlan::cli {

// Only the member that belongs to Name is filled.
struct parsedCommand {
  std::string Name{};  // "install" for an empty line or one that begins with an option
  app::InstallOptions Install{};
  app::PluginOptions Plugin{};
  app::RestoreOptions Restore{};
  app::UninstallOptions Uninstall{};
  app::UpdateOptions Update{};
  friend bool operator==(const parsedCommand&, const parsedCommand&) = default;
};

// The command word looked up in the command table, and its arguments
// parsed by its row.
Result<parsedCommand> parseCommand(std::span<const std::string> args);

}  // namespace vorlan::cli
