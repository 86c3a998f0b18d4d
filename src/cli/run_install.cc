/*
 * Picks where interactive answers are read from, builds the dependencies around that input and
 * runs the install workflow on a background context.
 */
#include "cli/run_install.h"

#include "app/api_key.h"
#include "os/console_input.h"

namespace vorlan::cli {

Status runInstallCommand(const app::InstallOptions& options, os::OsFile& input, Writer& out,
                         Writer& errOut, const EntryPoints& entry) {
  // Checked first, so that no console is opened for a command that cannot run.
  if (!entry.Install) return commandUnavailable("install");
  // Interactive decides before the key is looked up, so a key in the environment cannot turn the
  // console off.
  const bool answersFromConsole =
      options.Interactive ||
      app::ResolveAPIKey(options.APIKeyFlag, entry.GetEnv("MIRAP_API_KEY")).Source ==
          app::KeySource::kInteractive;
  const os::ConsoleInput console =
      answersFromConsole ? entry.OpenConsoleInput(input) : os::ConsoleInput::Borrow(input);
  // Declared after the console they may read from, so they go first.
  const app::Dependencies deps = entry.NewDependencies(&console.File(), &out, &errOut);
  return entry.Install(Context::Background(), options, deps);
}

}  // namespace vorlan::cli
