/*
 * Fills the table of host functions, self-update steps and workflows through which the command
 * line does its work; storing a function here does not run it.
 */
#include "cli/default_entry_points.h"

#include "app/dependencies.h"
#include "app/doctor.h"
#include "app/install.h"
#include "app/plugin.h"
#include "app/restore.h"
#include "app/uninstall.h"
#include "app/update.h"
#include "os/console_input.h"
#include "os/host.h"
#include "selfupdate/replacement/helper.h"

namespace vorlan::cli {

EntryPoints defaultEntryPoints(std::string programName, std::string version) {
  // Designated initializers must follow the order in which EntryPoints declares its members, so a
  // new entry belongs at the matching position. A workflow left out would be empty, which
  // callWorkflow reports as unavailable.
  return EntryPoints{
      .ProgramName = std::move(programName),
      .Version = std::move(version),
      .ExecutablePath = os::ExecutablePath,
      .GetEnv = os::GetEnv,
      .RunReplacementCommand = selfupdate::RunReplacementCommand,
      .ConsumeReplacementStatuses = selfupdate::ConsumeReplacementStatuses,
      .OpenConsoleInput = os::OpenConsoleInput,
      .NewDependencies = app::NewDefaultDependencies,
      .Install = app::RunInstall,
      .Doctor = app::RunDoctor,
      .Plugin = app::RunPlugin,
      .Update = app::RunUpdate,
      .Restore = app::RunRestore,
      .Uninstall = app::RunUninstall,
  };
}

}  // namespace vorlan::cli
