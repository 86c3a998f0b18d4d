/*
 * Holds the table that ties each command word to the functions behind it, and the lookups over
 * that table. For a workflow command, Parse checks the arguments and stores any options in the
 * command's own member of ParsedCommand; Start later hands that member to the workflow found in
 * the entry points. Rows with only an Answer print their text and have nothing to start, so
 * startCommand treats their names as unknown. The lookups return pointers into the constant table,
 * which stay valid for the whole run.
 */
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
  // At least one argument exists here, so args[0] is in range.
  return Errorf("unknown argument %q for %s", args[0], command);
}

// Collaborators are built only for a command this version offers, and only
// the update learns the running version.
template <class Workflow, class... Options>
Status callWorkflow(const ParsedCommand& command, const Invocation& invocation,
                    const Workflow& workflow, std::string_view version, const Options&... options) {
  // An empty std::function tests false; calling it would throw std::bad_function_call.
  if (!workflow) return commandUnavailable(command.Name);
  app::Dependencies deps =
      invocation.Entry.NewDependencies(&invocation.Input, &invocation.Out, &invocation.ErrOut);
  deps.Version = version;
  // The options pack is empty for doctor, whose workflow takes only the context and the
  // collaborators; the other callers put one options struct between them.
  return workflow(Context::Background(), options..., deps);
}

// Members a row leaves out stay null or empty, and the lookups depend on that: findAnswer passes
// over rows without Answer, and startCommand refuses rows without Start. The lambdas must stay
// free of captures, or they no longer convert to plain function pointers.
constexpr Command kCommands[] = {
    {.Name = "install",
     .Parse = [](Args args, ParsedCommand& into) -> Status {
       VORLAN_TRY_ASSIGN(into.Install, parseInstallArgs(args));
       return Ok();
     },
     // Install chooses its input and builds its collaborators itself.
     .Start =
         [](const ParsedCommand& command, const Invocation& invocation) {
           return runInstallCommand(command.Install, invocation.Input, invocation.Out,
                                    invocation.ErrOut, invocation.Entry);
         }},
    {.Name = "doctor",
     .Parse = [](Args args, ParsedCommand&) { return rejectArguments(args); },
     .Start =
         [](const ParsedCommand& command, const Invocation& invocation) {
           return callWorkflow(command, invocation, invocation.Entry.Doctor, "");
         }},
    {.Name = "plugin",
     .Parse = [](Args args, ParsedCommand& into) -> Status {
       VORLAN_TRY_ASSIGN(into.Plugin, parsePluginArgs(args));
       return Ok();
     },
     .Start =
         [](const ParsedCommand& command, const Invocation& invocation) {
           return callWorkflow(command, invocation, invocation.Entry.Plugin, "", command.Plugin);
         }},
    {.Name = "update",
     .Parse = [](Args args, ParsedCommand& into) -> Status {
       VORLAN_TRY_ASSIGN(into.Update, parseUpdateArgs(args));
       return Ok();
     },
     .Start =
         [](const ParsedCommand& command, const Invocation& invocation) {
           return callWorkflow(command, invocation, invocation.Entry.Update,
                               invocation.Entry.Version, command.Update);
         }},
    {.Name = "restore",
     .Parse = [](Args args, ParsedCommand& into) -> Status {
       VORLAN_TRY(parseSingleFlag("restore", args, "--latest"));
       // parseSingleFlag let through either nothing or the one flag, so the count alone tells
       // whether --latest was given: 0 gives false, 1 gives true.
       into.Restore.Latest = args.size() == 1;
       return Ok();
     },
     .Start =
         [](const ParsedCommand& command, const Invocation& invocation) {
           return callWorkflow(command, invocation, invocation.Entry.Restore, "", command.Restore);
         }},
    {.Name = "uninstall",
     .Parse = [](Args args, ParsedCommand& into) -> Status {
       VORLAN_TRY(parseSingleFlag("uninstall", args, "--yes"));
       into.Uninstall.Yes = args.size() == 1;
       return Ok();
     },
     .Start =
         [](const ParsedCommand& command, const Invocation& invocation) {
           return callWorkflow(command, invocation, invocation.Entry.Uninstall, "",
                               command.Uninstall);
         }},
    {.Name = "help",
     .Flags = kHelpFlags,
     .Answer = [](Writer& out, const EntryPoints&) { return printHelp(out); }},
    {.Name = "version",
     .Flags = {"-v", "--version"},
     .Answer = [](Writer& out,
                  const EntryPoints& entry) { return printVersion(out, entry.Version); }},
};

}  // namespace

const Command* findCommand(std::string_view name) {
  const auto row = std::ranges::find(kCommands, name, &Command::Name);
  // Iterators of a plain array are pointers, so the found row can be returned as it is.
  return row == std::end(kCommands) ? nullptr : row;
}

const Command* findAnswer(std::string_view word) {
  // A row that sets no Flags holds two empty strings, which would equal an empty word; requiring
  // Answer keeps such rows from matching.
  const auto row = std::ranges::find_if(kCommands, [word](const Command& command) {
    return command.Answer != nullptr &&
           (command.Name == word || std::ranges::find(command.Flags, word) != command.Flags.end());
  });
  return row == std::end(kCommands) ? nullptr : row;
}

CommandLine splitCommandWord(std::span<const std::string> args) {
  // The empty line is tested first because args[0] needs an element. {"--model", "m"} becomes
  // install with both arguments, {"update", "--self"} becomes update with one. The result only
  // views the caller's strings, which must outlive it.
  if (args.empty() || args[0].starts_with("-")) return {kDefaultCommand, args};
  return {args[0], args.subspan(1)};
}

bool commandHelpRequested(std::span<const std::string> args) {
  // "-x -h" passes because a leading option makes the word install, which has a row; "foo --help"
  // fails on the lookup.
  return std::ranges::any_of(args, isHelpFlag) &&
         findCommand(splitCommandWord(args).Word) != nullptr;
}

Error unknownCommand(std::string_view word) { return Errorf("unknown command %q", word); }

Status startCommand(const ParsedCommand& command, const Invocation& invocation) {
  const Command* row = findCommand(command.Name);
  // help and version have rows but a null Start, so the second test is what prevents a call
  // through a null pointer.
  if (row == nullptr || row->Start == nullptr) return unknownCommand(command.Name);
  return row->Start(command, invocation);
}

}  // namespace vorlan::cli
