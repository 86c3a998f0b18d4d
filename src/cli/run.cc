#include "cli/run.h"

#include <tuple>

#include "app/reported_error.h"
#include "base/format.h"
#include "cli/command_table.h"
#include "cli/help.h"
#include "cli/parse_command.h"

namespace vorlan::cli {
namespace {

constexpr std::string_view kReplacementCommand = "__self-replace";

}  // namespace

Status run(std::span<const std::string> args, os::OsFile& input, Writer& out, Writer& errOut,
           const EntryPoints& entry) {
  if (!args.empty() && args[0] == kReplacementCommand) {
    return entry.runReplacementCommand(Context::Background(), args.subspan(1), out, errOut);
  }

  std::string executable = entry.executablePath();
  if (executable.empty()) executable = entry.programName;
  entry.consumeReplacementStatuses(executable, out);

  if (commandHelpRequested(args)) return printHelp(out);
  if (const Command* answered = args.empty() ? nullptr : findAnswer(args[0])) {
    if (args.size() > 1) return Errorf("unknown argument %q", args[1]);
    return answered->answer(out);
  }

  VORLAN_TRY_ASSIGN(parsedCommand command, parseCommand(args));
  if (args.empty()) command.Install.Interactive = true;
  return startCommand(command, Invocation{input, out, errOut, entry});
}

void writeRunError(Writer& out, const Status& status) {
  if (status || app::IsReportedError(status.error())) return;
  std::ignore = out.Write(status.error().Message() + "\n");
}

}  // namespace vorlan::cli
