#include <string>
#include <vector>

#include "cli/default_entry_points.h"
#include "cli/run.h"
#include "os/console_setup.h"
#include "os/host.h"
#include "os/os_file.h"

// VORLAN_PROGRAM_VERSION is given by the build to each executable, so that
// tests can build the same program as another version.

int main(int argc, char** argv) {
  using vorlan::os::OsFile;
  const vorlan::os::ConsoleSetup console = vorlan::os::PrepareConsole();
  std::vector<std::string> args = vorlan::os::ProgramArguments(argc, argv);
  const std::string programName = args.empty() ? "" : args.front();
  if (!args.empty()) args.erase(args.begin());
  const vorlan::Status status =
      vorlan::cli::runProgram(args, OsFile::Stdin(), OsFile::Stdout(), OsFile::Stderr(),
                              vorlan::cli::defaultEntryPoints(programName, VORLAN_PROGRAM_VERSION));
  vorlan::cli::writeRunError(OsFile::Stderr(), status);
  return status ? 0 : 1;
}
