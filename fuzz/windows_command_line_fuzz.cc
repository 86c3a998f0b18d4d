// Command lines as Windows hands them to the program. The input is split
// and, read as a list of arguments parted by NUL (which no command line
// holds), written as a command line and split back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fuzz/check.h"
#include "os/windows_command_line.h"

using vorlan::fuzz::Check;

namespace {

std::vector<std::string> PartedByNul(std::string_view input) {
  std::vector<std::string> args;
  for (std::size_t at = 0;;) {
    const std::size_t end = input.find('\0', at);
    args.emplace_back(input.substr(at, end - at));
    if (end == std::string_view::npos) return args;
    at = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> split = vorlan::os::SplitWindowsCommandLine(input);
  Check(split.empty() == input.empty(), "only an empty line holds no arguments");

  // The same bytes as UTF-16 code units, surrogate halves and all.
  std::wstring wide;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    wide += static_cast<wchar_t>(data[i] | data[i + 1] << 8);
  }
  std::ignore = vorlan::os::SplitWindowsCommandLine(std::wstring_view(wide));

  // A program name is a file's name: no quote, and no trailing backslash.
  std::vector<std::string> args = PartedByNul(input);
  std::erase(args.front(), '"');
  while (args.front().ends_with('\\')) args.front().pop_back();
  const std::string line = vorlan::os::JoinWindowsArguments(args);
  Check(vorlan::os::SplitWindowsCommandLine(std::string_view(line)) == args,
        "written arguments split back as themselves");
  return 0;
}
