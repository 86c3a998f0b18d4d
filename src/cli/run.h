// The process entry: the self-update hand-off, help and version, parsing,
// and the dispatch to one workflow.
#pragma once

#include <span>
#include <string>

#include "base/error.h"
#include "base/io.h"
#include "cli/entry_points.h"
#include "os/os_file.h"

namespace vorlan::cli {

// `args` are the process arguments without the program name. A write to
// `out` or `errOut` that failed fails the run once the work is done, with
// the write's error, unless the work failed on its own.
Status runProgram(std::span<const std::string> args, os::OsFile& input, Writer& out, Writer& errOut,
                  const EntryPoints& entry);

// The final error and a line feed on `out`; nothing for success or for an
// error that was already shown (a ReportedError in the chain).
void writeRunError(Writer& out, const Status& status);

}  // namespace vorlan::cli
