/*
 * Turns the arguments of install and update into option structs, returning at the first fault
 * found from left to right.
 */
#include "cli/install_args.h"

#include "base/format.h"
#include "base/long_flag.h"
#include "base/text.h"
#include "cli/help.h"

namespace vorlan::cli {

Result<app::InstallOptions> parseInstallArgs(std::span<const std::string> args) {
  app::InstallOptions options;
  bool sawAPIKey = false;
  bool sawModel = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (isHelpFlag(arg)) continue;
    const std::optional<flags::LongFlag> flag = flags::splitLongFlag(arg);
    if (!flag || (flag->Name != "api-key" && flag->Name != "model" && flag->Name != "plugin")) {
      return Errorf("unknown argument %q", arg);
    }
    // When the value is the next argument, i moves past it here, so the loop does not read it as a
    // flag of its own.
    VORLAN_TRY_ASSIGN(const std::string_view value, flags::takeFlagValue(*flag, args, i));
    // Trimming serves this test only; the value is stored with its spaces.
    if (text::TrimSpace(value).empty()) return Errorf("--%s must not be empty", flag->Name);
    if (flag->Name == "plugin") {
      options.PluginIDs.emplace_back(value);
      continue;
    }
    // Plugins, which may repeat, have already continued, so a name other than api-key is model
    // here. The reference lets one check and one assignment serve both flags.
    bool& seen = flag->Name == "api-key" ? sawAPIKey : sawModel;
    if (seen) return Errorf("flag provided more than once: --%s", flag->Name);
    seen = true;
    (flag->Name == "api-key" ? options.APIKeyFlag : options.Model) = value;
  }
  return options;
}

Result<app::UpdateOptions> parseUpdateArgs(std::span<const std::string> args) {
  if (args.empty()) return app::UpdateOptions{};
  if (args.size() == 1 && args[0] == "--self") return app::UpdateOptions{.Self = true};
  return Errorf("unknown argument %q for update", args[0]);
}

}  // namespace vorlan::cli
