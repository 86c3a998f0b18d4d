// The command words of the command line, in one table that the help check,
// the parser and the dispatch all read: a word in no row reaches no
// workflow.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/io.h"
#include "cli/entry_points.h"
#include "cli/parse_command.h"
#include "os/os_file.h"

namespace vorlan::cli {

// The command of an empty line or of one that begins with an option.
inline constexpr std::string_view kDefaultCommand = "install";

// What a command is started with.
struct Invocation {
  os::OsFile& Input;
  Writer& Out;
  Writer& ErrOut;
  const EntryPoints& Entry;
};

// A row answers before any parsing (help, version) or parses and starts a
// workflow (every other command).
struct Command {
  std::string_view Name;
  std::array<std::string_view, 2> Flags{};  // other spellings of an answered word
  Status (*Answer)(Writer& out, const EntryPoints& entry) = nullptr;
  // Fills the command's member of `into` from the arguments after the word.
  Status (*Parse)(std::span<const std::string> args, ParsedCommand& into) = nullptr;
  Status (*Start)(const ParsedCommand& command, const Invocation& invocation) = nullptr;
};

// The row named `name` exactly, or null.
const Command* findCommand(std::string_view name);

// The row that answers `word` (its name or one of its flags), or null.
const Command* findAnswer(std::string_view word);

// A command line split into its command word and the arguments after it. An
// empty line, or one that begins with an option, is kDefaultCommand with
// every argument.
struct CommandLine {
  std::string_view Word;
  std::span<const std::string> Args;
};
CommandLine splitCommandWord(std::span<const std::string> args);

// The error for a word that starts nothing.
Error unknownCommand(std::string_view word);

// A help flag anywhere, on a line whose command word is in the table.
bool commandHelpRequested(std::span<const std::string> args);

// The workflow of the row named command.Name; "unknown command" for a name
// whose row starts nothing, or that is in no row.
Status startCommand(const ParsedCommand& command, const Invocation& invocation);

}  // namespace vorlan::cli
