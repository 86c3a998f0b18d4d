/*
 * Picks where the installer's answers are read, opening a console only when they are needed, and
 * runs the install workflow with dependencies built on that choice.
 */
#include "cli/run_install.h"

#include "app/api_key.h"
#include "os/console_input.h"

namespace vorlan::cli {

Status runInstall(const app::InstallOptions& options, os::OsFile& input, Writer& out,
                  Writer& errOut, const EntryPoints& entry) {
  // An absent install entry fails here, before a console is opened or dependencies are built.
  if (!entry.install) return commandUnavailable("install");
  const bool answersFromConsole =
      options.Interactive ||
      app::ResolveAPIKey(options.APIKeyFlag, entry.getEnv("MIRAP_API_KEY")).source ==
          app::KeySource::kInteractive;
  const os::ConsoleInput console =
      answersFromConsole ? entry.openConsoleInput(input) : os::ConsoleInput::Borrow(input);
  // Declared after the console they may read from, so they go first.
  const app::Dependencies deps = entry.newDependencies(&console.File(), &out, &errOut);
  return entry.install(Context::Background(), options, deps);
}

}  // namespace vorlan::cli
