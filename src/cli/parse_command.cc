/*
 * Splits off the command word, finds its table row and lets that row parse the rest; a row without
 * a parser counts as unknown.
 */
#include "cli/parse_command.h"

#include "cli/command_table.h"

namespace vorlan::cli {

Result<ParsedCommand> parseCommand(std::span<const std::string> args) {
  const CommandLine line = splitCommandWord(args);
  const Command* row = findCommand(line.Word);
  if (row == nullptr || row->Parse == nullptr) return unknownCommand(line.Word);
  ParsedCommand command;
  VORLAN_TRY(row->Parse(line.Args, command));
  command.Name = row->Name;
  return command;
}

}  // namespace vorlan::cli
