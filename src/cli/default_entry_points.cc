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
  return EntryPoints{
      .programName = std::move(programName),
      .version = std::move(version),
      .executablePath = os::ExecutablePath,
      .getEnv = os::GetEnv,
      .runReplacementCommand = selfupdate::RunReplacementCommand,
      .consumeReplacementStatuses = selfupdate::ConsumeReplacementStatuses,
      .openConsoleInput = os::OpenConsoleInput,
      .newDependencies = app::NewDefaultDependencies,
      .install = app::RunInstall,
      .doctor = app::RunDoctor,
      .plugin = app::RunPlugin,
      .update = app::RunUpdate,
      .restore = app::RunRestore,
      .uninstall = app::RunUninstall,
  };
}

}  // namespace vorlan::cli
