#include "base/long_flag.h"

#include "base/format.h"

namespace vorlan::flags {

std::optional<LongFlag> splitLongFlag(std::string_view arg) {
  if (!arg.starts_with("--") || arg == "--") return std::nullopt;
  const std::string_view body = arg.substr(2);
  const std::size_t equals = body.find('=');
  if (equals == std::string_view::npos) return LongFlag{body, {}, false};
  if (equals == 0) return std::nullopt;
  return LongFlag{body.substr(0, equals), body.substr(equals + 1), true};
}

Result<std::string_view> takeFlagValue(const LongFlag& flag, std::span<const std::string> args,
                                       std::size_t& index) {
  if (flag.HasValue) return flag.Value;
  if (index + 1 >= args.size() || args[index + 1].starts_with("-")) {
    return Errorf("flag needs an argument: --%s", flag.Name);
  }
  return std::string_view(args[++index]);
}

}  // namespace vorlan::flags
