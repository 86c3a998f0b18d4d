#include "cli/run.h"

#include <initializer_list>
#include <tuple>

#include "app/reported_error.h"
#include "base/format.h"
#include "cli/help.h"
#include "cli/parse_command.h"
#include "cli/run_install.h"
#include "vorlan/build_settings.h"

namespace vorlan::cli {
namespace {

constexpr std::string_view kReplacementCommand = "__self-replace";

// The workflow of every command but install. Collaborators are built only
// for a command this version offers, and only the update learns the version.
Status dispatch(const parsedCommand& command, os::OsFile& input, Writer& out,
                Writer& errOut, const EntryPoints& entry) {
  const Context ctx = Context::Background();
  auto call = [&](const auto& workflow, std::string_view version,
                  const auto&... options) -> Status {
    if (!workflow) return commandUnavailable(command.Name);
    app::Dependencies deps = entry.newDependencies(&input, &out, &errOut);
    deps.Version = version;
    return workflow(ctx, options..., deps);
  };
  const std::string& name = command.Name;
  if (name == "doctor") return call(entry.doctor, "");
  if (name == "plugin") return call(entry.plugin, "", command.Plugin);
  if (name == "update") return call(entry.update, settings::kVersion, command.Update);
  if (name == "restore") return call(entry.restore, "", command.Restore);
  return call(entry.uninstall, "", command.Uninstall);
}

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
  for (const std::string_view candidate : words) {
    if (word == candidate) return true;
  }
  return false;
}

}  // namespace

Status run(std::span<const std::string> args, os::OsFile& input, Writer& out,
           Writer& errOut, const EntryPoints& entry) {
  if (!args.empty() && args[0] == kReplacementCommand) {
    return entry.runReplacementCommand(Context::Background(), args.subspan(1), out, errOut);
  }

  std::string executable = entry.executablePath();
  if (executable.empty()) executable = entry.programName;
  entry.consumeReplacementStatuses(executable, out);

  if (commandHelpRequested(args)) return printHelp(out);
  if (!args.empty()) {
    const std::string& word = args[0];
    const bool help = isOneOf(word, {"-h", "--help", "help"});
    const bool version = isOneOf(word, {"-v", "--version", "version"});
    if ((help || version) && args.size() > 1) return Errorf("unknown argument %q", args[1]);
    if (help) return printHelp(out);
    if (version) return out.Write(Sprintf("vorlan %s\n", settings::kVersion));
  }

  VORLAN_TRY_ASSIGN(parsedCommand command, parseCommand(args));
  if (args.empty()) command.Install.Interactive = true;
  if (command.Name == "install") return runInstall(command.Install, input, out, errOut, entry);
  return dispatch(command, input, out, errOut, entry);
}

void writeRunError(Writer& out, const Status& status) {
  if (status || app::IsReportedError(status.error())) return;
  std::ignore = out.Write(status.error().Message() + "\n");
}

bool commandHelpRequested(std::span<const std::string> args) {
  for (const std::string& arg : args) {
    if (!isHelpFlag(arg)) continue;
    const std::string_view first = args[0];
    const std::string_view name = first.starts_with("-") ? "install" : first;
    return isOneOf(name, {"help", "doctor", "plugin", "update", "install", "restore", "version",
                          "uninstall"});
  }
  return false;
}

bool isHelpFlag(std::string_view arg) { return arg == "--help" || arg == "-h"; }

}  // namespace vorlan::cli
