// Command lines: the input split at NUL bytes into arguments, given to the
// whole-line parser and to the install, update and plugin parsers.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cli/install_args.h"
#include "cli/parse_command.h"
#include "cli/plugin_args.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  if (size > 0) args.push_back(std::move(current));
  const std::span<const std::string> line(args);
  (void)vorlan::cli::parseCommand(line);
  (void)vorlan::cli::parseInstallArgs(line);
  (void)vorlan::cli::parseUpdateArgs(line);
  (void)vorlan::cli::parsePluginArgs(line);
  return 0;
}
