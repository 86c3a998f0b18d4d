#include "cli/run.h"

#include <tuple>

#include "app/reported_error.h"
#include "base/format.h"
#include "base/text.h"
#include "cli/command_table.h"
#include "cli/help.h"
#include "cli/parse_command.h"
#include "selfupdate/replacement.h"

namespace vorlan::cli {
namespace {

constexpr std::string_view kReplacementCommand = "__self-replace";

// Whether the command prints JSON, which a line of ours before it would
// spoil for whoever reads it.
bool printsJSON(std::span<const std::string> args) {
  if (commandHelpRequested(args)) return false;
  const Result<parsedCommand> command = parseCommand(args);
  return command && command->Name == "plugin" && command->Plugin.JSON;
}

// The work of a run, with output written as it is.
Status dispatch(std::span<const std::string> args, os::OsFile& input, Writer& out, Writer& errOut,
                const EntryPoints& entry) {
  if (!args.empty() && args[0] == kReplacementCommand) {
    return entry.runReplacementCommand(Context::Background(), args.subspan(1), out, errOut);
  }

  std::string executable = entry.executablePath();
  if (executable.empty()) executable = entry.programName;
  if (entry.getEnv(selfupdate::kReplacementCheckVariable).empty()) {
    entry.consumeReplacementStatuses(executable, printsJSON(args) ? errOut : out);
  }

  if (commandHelpRequested(args)) return printHelp(out);
  if (const Command* answered = args.empty() ? nullptr : findAnswer(args[0])) {
    if (args.size() > 1) return Errorf("unknown argument %q", args[1]);
    return answered->answer(out, entry);
  }

  VORLAN_TRY_ASSIGN(parsedCommand command, parseCommand(args));
  if (args.empty()) command.Install.Interactive = true;
  return startCommand(command, Invocation{input, out, errOut, entry});
}

// What the work did stays done, but output the user did not get fails the
// run. A lost output stream also takes the report that a ReportedError
// counts on; a workflow's own error still says best why it failed.
Status withLostOutput(Status status, const WatchedWriter& out, const WatchedWriter& errOut) {
  if (out.FirstFailure() && (status || app::IsReportedError(status.error()))) {
    return *out.FirstFailure();
  }
  if (errOut.FirstFailure() && status) return *errOut.FirstFailure();
  return status;
}

}  // namespace

Status run(std::span<const std::string> args, os::OsFile& input, Writer& out, Writer& errOut,
           const EntryPoints& entry) {
  WatchedWriter watchedOut(out);
  WatchedWriter watchedErrOut(errOut);
  return withLostOutput(dispatch(args, input, watchedOut, watchedErrOut, entry), watchedOut,
                        watchedErrOut);
}

void writeRunError(Writer& out, const Status& status) {
  if (status || app::IsReportedError(status.error())) return;
  // The message may carry what a server or a child process sent.
  std::ignore = out.Write(text::EscapeControls(status.error().Message()) + "\n");
}

}  // namespace vorlan::cli
