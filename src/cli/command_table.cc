#include "cli/command_table.h"

#include <algorithm>

#include "app/dependencies.h"
#include "base/context.h"
#include "base/format.h"
#include "cli/help.h"
#include "cli/install_args.h"
#include "cli/plugin_args.h"
#include "cli/run_install.h"

namespace vorlan::cli {
namespace {

using Args = std::span<const std::string>;

Status rejectArguments(Args args) {
  if (args.empty()) return Ok();
  return Errorf("unknown argument %q", args[0]);
}

// No arguments, or exactly `allowed`.
Status parseSingleFlag(std::string_view command, Args args, std::string_view allowed) {
  if (args.empty() || (args.size() == 1 && args[0] == allowed)) return Ok();
  return Errorf("unknown argument %q for %s", args[0], command);
}

// Collaborators are built only for a command this version offers, and only
// the update learns the running version.
template <class Workflow, class... Options>
Status callWorkflow(const ParsedCommand& command, const Invocation& invocation,
                    const Workflow& workflow, std::string_view version, const Options&... options) {
  if (!workflow) return commandUnavailable(command.Name);
  app::Dependencies deps =
      invocation.entry.NewDependencies(&invocation.input, &invocation.out, &invocation.errOut);
  deps.Version = version;
  return workflow(Context::Background(), options..., deps);
}

constexpr Command kCommands[] = {
    {.name = "install",
     .parse = [](Args args, ParsedCommand& into) -> Status {
       VORLAN_TRY_ASSIGN(into.Install, parseInstallArgs(args));
       return Ok();
     },
     // Install chooses its input and builds its collaborators itself.
     .start =
         [](const ParsedCommand& command, const Invocation& invocation) {
           return runInstallCommand(command.Install, invocation.input, invocation.out,
                                    invocation.errOut, invocation.entry);
         }},
    {.name = "doctor",
     .parse = [](Args args, ParsedCommand&) { return rejectArguments(args); },
     .start =
         [](const ParsedCommand& command, const Invocation& invocation) {
           return callWorkflow(command, invocation, invocation.entry.Doctor, "");
         }},
    {.name = "plugin",
     .parse = [](Args args, ParsedCommand& into) -> Status {
       VORLAN_TRY_ASSIGN(into.Plugin, parsePluginArgs(args));
       return Ok();
     },
     .start =
         [](const ParsedCommand& command, const Invocation& invocation) {
           return callWorkflow(command, invocation, invocation.entry.Plugin, "", command.Plugin);
         }},
    {.name = "update",
     .parse = [](Args args, ParsedCommand& into) -> Status {
       VORLAN_TRY_ASSIGN(into.Update, parseUpdateArgs(args));
       return Ok();
     },
     .start =
         [](const ParsedCommand& command, const Invocation& invocation) {
           return callWorkflow(command, invocation, invocation.entry.Update,
                               invocation.entry.Version, command.Update);
         }},
    {.name = "restore",
     .parse = [](Args args, ParsedCommand& into) -> Status {
       VORLAN_TRY(parseSingleFlag("restore", args, "--latest"));
       into.Restore.Latest = args.size() == 1;
       return Ok();
     },
     .start =
         [](const ParsedCommand& command, const Invocation& invocation) {
           return callWorkflow(command, invocation, invocation.entry.Restore, "", command.Restore);
         }},
    {.name = "uninstall",
     .parse = [](Args args, ParsedCommand& into) -> Status {
       VORLAN_TRY(parseSingleFlag("uninstall", args, "--yes"));
       into.Uninstall.Yes = args.size() == 1;
       return Ok();
     },
     .start =
         [](const ParsedCommand& command, const Invocation& invocation) {
           return callWorkflow(command, invocation, invocation.entry.Uninstall, "",
                               command.Uninstall);
         }},
    {.name = "help",
     .flags = kHelpFlags,
     .answer = [](Writer& out, const EntryPoints&) { return printHelp(out); }},
    {.name = "version",
     .flags = {"-v", "--version"},
     .answer = [](Writer& out,
                  const EntryPoints& entry) { return printVersion(out, entry.Version); }},
};

}  // namespace

const Command* findCommand(std::string_view name) {
  const auto row = std::ranges::find(kCommands, name, &Command::name);
  return row == std::end(kCommands) ? nullptr : row;
}

const Command* findAnswer(std::string_view word) {
  const auto row = std::ranges::find_if(kCommands, [word](const Command& command) {
    return command.answer != nullptr &&
           (command.name == word || std::ranges::find(command.flags, word) != command.flags.end());
  });
  return row == std::end(kCommands) ? nullptr : row;
}

CommandLine splitCommandWord(std::span<const std::string> args) {
  if (args.empty() || args[0].starts_with("-")) return {kDefaultCommand, args};
  return {args[0], args.subspan(1)};
}

bool commandHelpRequested(std::span<const std::string> args) {
  return std::ranges::any_of(args, isHelpFlag) &&
         findCommand(splitCommandWord(args).word) != nullptr;
}

Error unknownCommand(std::string_view word) { return Errorf("unknown command %q", word); }

Status startCommand(const ParsedCommand& command, const Invocation& invocation) {
  const Command* row = findCommand(command.Name);
  if (row == nullptr || row->start == nullptr) return unknownCommand(command.Name);
  return row->start(command, invocation);
}

}  // namespace vorlan::cli
