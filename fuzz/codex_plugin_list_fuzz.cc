// What `codex plugin list --json` may print, read as the runtime reads it:
// any bytes give a list or an error, and a list holds only entries with a
// non-blank, unique plugin ID that cannot pass for an option.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/runtime.h"
#include "base/text.h"
#include "fuzz/check.h"
#include "os/process.h"

namespace {

using namespace vorlan;

// A Codex CLI that answers every command with the fuzzer's bytes.
class Answering final : public os::CommandExecutor {
 public:
  explicit Answering(std::string answer) : answer_(std::move(answer)) {}
  Result<std::string> LookPath(std::string_view name) const override { return std::string(name); }
  Result<std::string> Output(const Context&, std::string_view,
                             const std::vector<std::string>&) const override {
    return answer_;
  }
  Status Run(const Context&, std::string_view, const std::vector<std::string>&, Reader&, Writer&,
             Writer&) const override {
    return Ok();
  }

 private:
  std::string answer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  app::Runtime runtime;
  runtime.Exec =
      std::make_shared<Answering>(std::string(reinterpret_cast<const char*>(data), size));
  const auto plugins = runtime.ListInstalledPlugins(Context::Background());
  if (!plugins) return 0;
  std::set<std::string> ids;
  for (const app::InstalledPlugin& plugin : *plugins) {
    fuzz::Check(!text::TrimSpace(plugin.PluginID).empty(), "every plugin has an ID");
    fuzz::Check(ids.insert(std::string(text::TrimSpace(plugin.PluginID))).second,
                "plugin IDs are unique");
    // An ID goes back to the Codex CLI as an argument of plugin remove.
    fuzz::Check(!plugin.PluginID.starts_with('-'), "no plugin ID reads as an option");
  }
  return 0;
}
