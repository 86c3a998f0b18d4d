// Runs prompts of ui::Terminal on this process's own terminal and prints
// each answer, for the pseudo-terminal tests and for trying the prompts by
// hand. Each argument is one step:
//   line | secret | confirm | action | model=A,B,C | plugins=A,B,C
// Every answer is printed as "<step> -> <answer>" (quoted); the first
// failure as "<step> error: <message>", ending the run with status 1.
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "base/text.h"
#include "os/os_file.h"
#include "ui/terminal.h"

namespace {

using vorlan::Result;
using vorlan::os::OsFile;

std::vector<std::string> SplitCommas(std::string_view list) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    parts.emplace_back(list.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) return parts;
    start = comma + 1;
  }
}

std::vector<vorlan::plugin::Preset> Presets(const std::vector<std::string>& names) {
  std::vector<vorlan::plugin::Preset> presets;
  for (const std::string& name : names) {
    presets.push_back(
        {"id-" + name, name, "https://example.invalid/" + name + ".git", "v1", "market", name});
  }
  return presets;
}

Result<std::string> RunStep(vorlan::ui::Terminal& terminal, std::string_view step) {
  const std::size_t equals = step.find('=');
  const std::string_view kind = step.substr(0, equals);
  const std::vector<std::string> items = equals == std::string_view::npos
                                             ? std::vector<std::string>{}
                                             : SplitCommas(step.substr(equals + 1));
  if (kind == "line") return terminal.ReadLine("Line: ");
  if (kind == "secret") return terminal.ReadSecret("Secret: ");
  if (kind == "confirm") {
    VORLAN_TRY_ASSIGN(const bool yes, terminal.Confirm("Sure?"));
    return std::string(yes ? "yes" : "no");
  }
  if (kind == "action") {
    VORLAN_TRY_ASSIGN(const auto action, terminal.SelectPluginAction("Action"));
    return std::string(vorlan::ui::PluginActionName(action));
  }
  if (kind == "model") return terminal.SelectModel("Model", items);
  if (kind == "plugins") {
    VORLAN_TRY_ASSIGN(const auto ids, terminal.SelectPlugins("Plugins", Presets(items)));
    return vorlan::text::Join(ids, ",");
  }
  return vorlan::Error("unknown step");
}

}  // namespace

int main(int argc, char** argv) {
  OsFile& out = OsFile::Stdout();
  auto terminal = vorlan::ui::NewTerminal(&OsFile::Stdin(), &out);
  for (int i = 1; i < argc; ++i) {
    const std::string_view step = argv[i];
    auto answer = RunStep(*terminal, step);
    if (!answer) {
      std::ignore = out.Write(vorlan::Sprintf("%s error: %s\n", step, answer.error().Message()));
      return 1;
    }
    std::ignore = out.Write(vorlan::Sprintf("%s -> %q\n", step, *answer));
  }
  std::ignore = out.Write("done\n");
  return 0;
}
