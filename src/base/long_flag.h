// Long options of the form --name, --name=value or --name value, shared by
// the command-line parsers of the program and its tools.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vorlan::flags {

struct LongFlag {
  std::string_view Name;
  std::string_view Value;  // after the first "=", may be empty
  bool HasValue = false;
};

// nullopt for anything but "--" followed by a name: a bare word, a single
// dash option, "--" alone, "--=x".
std::optional<LongFlag> splitLongFlag(std::string_view arg);

// The flag's value: the text after "=", or else the argument after
// `index`, which is then consumed (`index` moves onto it). A missing next
// argument, or one that begins with "-", is "flag needs an argument: --NAME";
// an empty next argument is an empty value.
Result<std::string_view> takeFlagValue(const LongFlag& flag, std::span<const std::string> args,
                                       std::size_t& index);

}  // namespace vorlan::flags
