#include "cli/run_install.h"

#include "app/api_key.h"

namespace vorlan::cli {

Status runInstall(const app::InstallOptions& options, os::OsFile& input, Writer& out,
                  Writer& errOut, const EntryPoints& entry) {
  if (!entry.install) return commandUnavailable("install");
  const bool answersFromConsole =
      options.Interactive ||
      app::ResolveAPIKey(options.APIKeyFlag, entry.getEnv("MIRAP_API_KEY")).source ==
          app::KeySource::kInteractive;
  os::ConsoleInput console{&input, [] {}};
  if (answersFromConsole) console = entry.openConsoleInput(input);
  Status status = Ok();
  {
    // The collaborators go before the console they may read from.
    const app::Dependencies deps = entry.newDependencies(console.file, &out, &errOut);
    status = entry.install(Context::Background(), options, deps);
  }
  console.release();
  return status;
}

}  // namespace vorlan::cli
