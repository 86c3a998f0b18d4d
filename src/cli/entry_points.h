// Everything the front end reaches beyond itself: the host, the self-update
// hand-off, the collaborators and the workflows. main fills it with the real
// ones; tests hand in fakes.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/dependencies.h"
#include "app/options.h"
#include "base/context.h"
#include "base/error.h"
#include "base/io.h"
#include "os/console_input.h"
#include "os/os_file.h"

namespace vorlan::cli {

template <class Options>
using Workflow = std::function<Status(const Context&, const Options&, const app::Dependencies&)>;
using DoctorWorkflow = std::function<Status(const Context&, const app::Dependencies&)>;

struct EntryPoints {
  std::string ProgramName;                      // how the program was invoked
  std::string Version;                          // the running version, "v0.2.0"
  std::function<std::string()> ExecutablePath;  // "" when the host cannot tell
  std::function<std::string(std::string_view)> GetEnv;

  std::function<Status(const Context&, std::span<const std::string>, Writer&, Writer&)>
      RunReplacementCommand;
  std::function<void(std::string_view, Writer&)> ConsumeReplacementStatuses;

  std::function<os::ConsoleInput(os::OsFile&)> OpenConsoleInput;
  std::function<app::Dependencies(os::OsFile*, Writer*, Writer*)> NewDependencies;

  // An empty workflow is a command this version does not offer.
  Workflow<app::InstallOptions> Install;
  DoctorWorkflow Doctor;
  Workflow<app::PluginOptions> Plugin;
  Workflow<app::UpdateOptions> Update;
  Workflow<app::RestoreOptions> Restore;
  Workflow<app::UninstallOptions> Uninstall;
};

// The error for a command whose workflow is empty.
Error commandUnavailable(std::string_view name);

}  // namespace vorlan::cli
