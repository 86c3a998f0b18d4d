/*
 * Holds the help text as one compile-time string and writes it, or a version line, to the writer
 * it is given. Both printers return the writer's status, so a failed write reaches the caller.
 */
#include "cli/help.h"

#include <algorithm>
#include <string_view>

#include "base/format.h"

namespace vorlan::cli {
namespace {

// Adjacent literals join into one string, so a line ends only where "\n" is written; the last two
// sentences each span two literals without a break. The program test counts 19 newlines, so adding
// a line means changing that number.
constexpr std::string_view kHelp =
    "vorlan - Codex-only Mirap installer\n"
    "Usage:\n"
    "  vorlan [install] [--api-key KEY] [--model MODEL] [--plugin PRESET]...\n"
    "  vorlan update [--self]\n"
    "  vorlan doctor\n"
    "  vorlan restore [--latest]\n"
    "  vorlan uninstall [--yes]\n"
    "  vorlan version\n"
    "  vorlan plugin catalog [--json]\n"
    "  vorlan plugin install <PLUGIN> [--json]\n"
    "  vorlan plugin marketplace add <SOURCE> [--ref REF] [--sparse PATH]... [--json]\n"
    "  vorlan plugin marketplace list [--json]\n"
    "  vorlan plugin marketplace upgrade [NAME] [--json]\n"
    "  vorlan plugin marketplace remove <NAME> [--json]\n"
    "  vorlan plugin add <PLUGIN[@MARKETPLACE]> [--marketplace NAME] [--json]\n"
    "  vorlan plugin list [--available --json] [--marketplace NAME]\n"
    "  vorlan plugin remove <PLUGIN[@MARKETPLACE]> [--marketplace NAME] [--json]\n"
    "Plugin commands support --json; --available requires --json, and marketplace add "
    "supports repeated --sparse PATH.\n"
    "Running vorlan without arguments opens the interactive installer, including model and "
    "plugin management.\n";

}  // namespace

// Compares the whole argument, case included, so "--help=1" is no help flag.
bool isHelpFlag(std::string_view arg) {
  return std::ranges::find(kHelpFlags, arg) != kHelpFlags.end();
}

// One write, so that a terminal or pipe gets the text in one piece.
Status printHelp(Writer& out) { return out.Write(kHelp); }

Status printVersion(Writer& out, std::string_view version) {
  return out.Write(Sprintf("vorlan %s\n", version));
}

}  // namespace vorlan::cli
