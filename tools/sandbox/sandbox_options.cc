/*
 * Turns the command line into SandboxOptions and holds the matching usage text. ParseSandboxArgs
 * starts from the defaults, lets each flag overwrite its field, and checks the required ones only
 * after the last argument, so flags may come in any order. The first error ends parsing and is
 * returned in place of the options.
 */
#include "tools/sandbox/sandbox_options.h"

#include <string_view>

#include "base/format.h"
#include "base/long_flag.h"
#include "base/text.h"

namespace vorlan::sandbox {
namespace {

// Empty items are dropped, so "--models=" lists no model at all.
std::vector<std::string> SplitCommaList(std::string_view list) {
  std::vector<std::string> items;
  while (true) {
    // For "gpt-6, ,gpt-6-mini," the rounds yield "gpt-6", a blank, "gpt-6-mini" and, after the
    // last comma, an empty rest; the two empty ones are dropped. Without a comma, substr takes all
    // that remains.
    const std::size_t comma = list.find(',');
    const std::string_view item = text::TrimSpace(list.substr(0, comma));
    if (!item.empty()) items.emplace_back(item);
    if (comma == std::string_view::npos) return items;
    list.remove_prefix(comma + 1);
  }
}

// The range is checked on the wide type, before the cast to int could change the value: 70000 is
// refused, while 0 passes and means a free port.
Result<int> ParsePort(std::string_view value) {
  long long port = 0;
  if (!text::ParseInt64(value, port) || port < 0 || port > 65535) {
    return Errorf("--port must be a number from 0 to 65535, not %q", value);
  }
  return static_cast<int>(port);
}

}  // namespace

std::vector<std::string> DefaultModels() {
  return {"gpt-6", "gpt-6-mini", "gpt-5.6-codex", "sora-gpt-6"};
}

Result<SandboxOptions> ParseSandboxArgs(std::span<const std::string> args) {
  SandboxOptions options;
  // Set before the loop so that --models replaces the list as a whole, even with an empty one.
  options.Models = DefaultModels();
  bool seen_key = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Returns at once, so help works without the required flags and later arguments go unread.
    if (args[i] == "-h" || args[i] == "--help") {
      options.Help = true;
      return options;
    }
    const std::optional<flags::LongFlag> flag = flags::splitLongFlag(args[i]);
    if (!flag) return Errorf("unknown argument %q", args[i]);
    const std::string_view name = flag->name;
    // Names are checked before a value is taken, so "--verbose" as the last argument is called
    // unknown rather than lacking a value. A new flag needs an entry here and a branch below.
    if (name != "state-dir" && name != "key" && name != "models" && name != "port" &&
        name != "plugins-failure" && name != "release-dir" && name != "release-failure") {
      return Errorf("unknown argument %q", args[i]);
    }
    // `i` is handed over because in the "--port 8443" spelling the value is the next argument.
    VORLAN_TRY_ASSIGN(const std::string_view value, flags::takeFlagValue(*flag, args, i));
    if (name == "state-dir") {
      options.StateDir = value;
    } else if (name == "key") {
      options.Key = value;
      seen_key = true;
    } else if (name == "models") {
      options.Models = SplitCommaList(value);
    } else if (name == "plugins-failure") {
      VORLAN_TRY_ASSIGN(options.PluginsFailure, ParseGitFailure(value));
    } else if (name == "release-dir") {
      options.ReleaseDir = value;
    } else if (name == "release-failure") {
      VORLAN_TRY_ASSIGN(options.ReleaseFailureMode, ParseReleaseFailure(value));
    } else {
      // Only "port" is left here, thanks to the name check above.
      VORLAN_TRY_ASSIGN(options.Port, ParsePort(value));
    }
  }
  if (options.StateDir.empty()) return Error("--state-dir is required");
  // No built-in key: whoever starts the sandbox chooses the one it accepts.
  if (!seen_key || options.Key.empty()) return Error("--key is required");
  return options;
}

// The failure modes come from the name lists, but the default models are spelled out and have to
// be kept equal to DefaultModels().
std::string SandboxUsage() {
  return "Usage: vorlan-sandbox --state-dir DIR --key KEY [--models ID,ID...] [--port N]\n"
         "                      [--plugins-failure MODE] [--release-dir DIR [--release-failure "
         "MODE]]\n"
         "Serves the Mirap API's model catalog and Responses endpoint, the Git host of the\n"
         "plugin mirror and the release server on 127.0.0.1 over HTTPS with a throw-away CA.\n"
         "  --state-dir DIR   writes ca.pem, port and sandbox.env (VORLAN_TEST_* exports) there,\n"
         "                    and requests.jsonl: each API request, whether its key matched\n"
         "  --key KEY         the API key the API accepts (Authorization: Bearer KEY)\n"
         "  --models LIST     comma-separated model IDs (default gpt-6,gpt-6-mini,gpt-5.6-codex,"
         "sora-gpt-6)\n"
         "  --port N          port to listen on (default: a free one)\n"
         "  --plugins-failure MODE\n"
         "                    how the mirror misbehaves: " +
         text::Join(GitFailureNames(), ", ") +
         " (default none)\n"
         "  --release-dir DIR serves latest.json, latest.json.sig and the artifacts in DIR\n"
         "                    (as vorlan-release writes them) from the release server\n"
         "  --release-failure MODE\n"
         "                    how the release server misbehaves: " +
         text::Join(ReleaseFailureNames(), ", ") + " (default none)\n";
}

}  // namespace vorlan::sandbox
