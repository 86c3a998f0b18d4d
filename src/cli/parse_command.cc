#include "cli/parse_command.h"

#include "cli/command_table.h"

namespace vorlan::cli {

Result<ParsedCommand> parseCommand(std::span<const std::string> args) {
  const CommandLine line = splitCommandWord(args);
  const Command* row = findCommand(line.word);
  if (row == nullptr || row->parse == nullptr) return unknownCommand(line.word);
  ParsedCommand command;
  VORLAN_TRY(row->parse(line.args, command));
  command.Name = row->name;
  return command;
}

}  // namespace vorlan::cli
