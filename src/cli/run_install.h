// Starts the install workflow with the right input for interactive answers.
#pragma once

#include "app/options.h"
#include "base/error.h"
#include "base/io.h"
#include "cli/entry_points.h"
#include "os/os_file.h"

namespace vorlan::cli {

// Answers come from the console when the installer is interactive or no
// key was given (by flag or MIRAP_API_KEY), else from `input` itself. A
// console opened for the answers is closed once the workflow returned,
// whatever it returned.
Status runInstallCommand(const app::InstallOptions& options, os::OsFile& input, Writer& out,
                         Writer& errOut, const EntryPoints& entry);

}  // namespace vorlan::cli
