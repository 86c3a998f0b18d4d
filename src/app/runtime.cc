#include "app/runtime.h"

#include <nlohmann/json.hpp>
#include <set>
#include <string_view>

#include "base/format.h"
#include "base/text.h"

namespace vorlan::app {
namespace {

constexpr long long kMinimumNodeMajor = 20;
const std::vector<std::string> kInstallCodexArgs = {"install", "-g", "@openai/codex@latest"};

// Document order matters: of several members whose names differ only in
// case, the last one wins.
using Json = nlohmann::ordered_json;

// Our own wording: the library's text quotes raw input, which may hold
// terminal control bytes from the child's output.
Error JsonParseError(std::string_view input, const nlohmann::json::parse_error& error) {
  const std::size_t offset = error.byte > 0 ? error.byte - 1 : 0;
  if (offset >= input.size()) return Error("unexpected end of JSON input");
  return Errorf("invalid character %q at offset %d", input.substr(offset, 1), offset);
}

Result<Json> ParseJson(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    return JsonParseError(text, error);
  } catch (const nlohmann::json::exception& error) {
    // A number beyond the range of a double: "number overflow parsing '1e400'".
    std::string_view what = error.what();
    if (const std::size_t tag_end = what.find("] "); tag_end != std::string_view::npos) {
      what.remove_prefix(tag_end + 2);
    }
    return Error(std::string(what));
  }
}

// The value of the last member named `name` without regard to case.
const Json* FindMember(const Json& object, std::string_view name) {
  const Json* found = nullptr;
  for (const auto& [key, value] : object.items()) {
    if (text::EqualFold(key, name)) found = &value;
  }
  return found;
}

// A JSON null leaves a string member empty, as the Codex CLI writes nulls
// for values it does not know.
Status ReadStringMember(const Json& object, std::string_view name, std::size_t entry,
                        std::string& out) {
  const Json* value = FindMember(object, name);
  if (value == nullptr || value->is_null()) return Ok();
  if (!value->is_string()) {
    return Errorf("expected a string for member %q of entry %d, found %s", std::string(name), entry,
                  value->type_name());
  }
  out = value->get<std::string>();
  return Ok();
}

Result<std::vector<InstalledPlugin>> DecodeInstalled(const Json& installed) {
  if (!installed.is_array()) {
    return Errorf("expected an array for \"installed\", found %s", installed.type_name());
  }
  std::vector<InstalledPlugin> plugins;
  for (const Json& item : installed) {
    const std::size_t entry = plugins.size() + 1;
    InstalledPlugin plugin;
    if (!item.is_null()) {
      if (!item.is_object()) {
        return Errorf("expected an object for entry %d, found %s", entry, item.type_name());
      }
      VORLAN_TRY(ReadStringMember(item, "pluginId", entry, plugin.PluginID));
      VORLAN_TRY(ReadStringMember(item, "name", entry, plugin.Name));
      VORLAN_TRY(ReadStringMember(item, "marketplaceName", entry, plugin.MarketplaceName));
      VORLAN_TRY(ReadStringMember(item, "version", entry, plugin.Version));
    }
    plugins.push_back(std::move(plugin));
  }
  return plugins;
}

Status CheckPluginIDs(std::vector<InstalledPlugin>& plugins) {
  std::set<std::string, std::less<>> seen;
  for (std::size_t i = 0; i < plugins.size(); ++i) {
    const std::size_t entry = i + 1;
    if (text::ContainsControl(plugins[i].PluginID)) {
      return Errorf("codex plugin list entry %d has a control character in pluginId", entry);
    }
    const std::string_view id = text::TrimSpace(plugins[i].PluginID);
    if (id.empty()) return Errorf("codex plugin list entry %d has an empty pluginId", entry);
    if (seen.contains(id)) return Errorf("codex plugin list contains duplicate pluginId %q", id);
    plugins[i].PluginID = std::string(id);
    seen.insert(plugins[i].PluginID);
  }
  return Ok();
}

Result<const os::CommandExecutor*> executorOf(const Runtime& runtime) {
  if (!runtime.Exec) return Error("command executor is unavailable");
  return runtime.Exec.get();
}

}  // namespace

Result<long long> nodeMajor(std::string_view version) {
  std::string_view trimmed = text::TrimSpace(version);
  if (trimmed.starts_with('v')) trimmed.remove_prefix(1);
  const std::string_view major = trimmed.substr(0, trimmed.find('.'));
  long long value = 0;
  if (major.empty() || !text::ParseInt64(major, value)) {
    return Errorf("unable to parse Node.js version %q", trimmed);
  }
  return value;
}

Status Runtime::CheckNodeAndNPM(const Context& ctx) const {
  VORLAN_TRY_ASSIGN(const os::CommandExecutor* exec, executorOf(*this));
  if (auto found = exec->LookPath("node"); !found) {
    return Errorf("node executable is required: %w", found.error());
  }
  if (auto found = exec->LookPath("npm"); !found) {
    return Errorf("npm executable is required: %w", found.error());
  }
  auto version = exec->Output(ctx, "node", {"--version"});
  if (!version) return Errorf("check node version: %w", version.error());
  VORLAN_TRY_ASSIGN(const long long major, nodeMajor(*version));
  if (major < kMinimumNodeMajor) return Errorf("node.js 20 or newer is required (found %d)", major);
  return Ok();
}

Result<std::optional<CodexInfo>> Runtime::DetectCodex(const Context& ctx) const {
  VORLAN_TRY_ASSIGN(const os::CommandExecutor* exec, executorOf(*this));
  auto path = exec->LookPath("codex");
  if (!path) {
    if (Is(path.error(), ErrorCode::kExecutableNotFound)) return std::optional<CodexInfo>();
    return Errorf("find Codex CLI: %w", path.error());
  }
  auto version = exec->Output(ctx, "codex", {"--version"});
  if (!version) return Errorf("check Codex version: %w", version.error());
  return CodexInfo{*path, std::string(text::TrimSpace(*version))};
}

Status Runtime::InstallCodex(const Context& ctx, Reader& in, Writer& out, Writer& err) const {
  VORLAN_TRY_ASSIGN(const os::CommandExecutor* exec, executorOf(*this));
  if (auto run = exec->Run(ctx, "npm", kInstallCodexArgs, in, out, err); !run) {
    return Errorf("install Codex CLI: %w", run.error());
  }
  return Ok();
}

Status Runtime::UpdateCodex(const Context& ctx, Reader& in, Writer& out, Writer& err) const {
  VORLAN_TRY_ASSIGN(const os::CommandExecutor* exec, executorOf(*this));
  if (auto run = exec->Run(ctx, "npm", kInstallCodexArgs, in, out, err); !run) {
    return Errorf("update Codex CLI: %w", run.error());
  }
  return Ok();
}

Status Runtime::RunCodex(const Context& ctx, const std::vector<std::string>& args, Reader& in,
                         Writer& out, Writer& err) const {
  VORLAN_TRY_ASSIGN(const os::CommandExecutor* exec, executorOf(*this));
  if (auto run = exec->Run(ctx, "codex", args, in, out, err); !run) {
    return Errorf("run Codex plugin command: %w", run.error());
  }
  return Ok();
}

Result<bool> Runtime::DetectCodexPlugin(const Context& ctx) const {
  VORLAN_TRY_ASSIGN(const os::CommandExecutor* exec, executorOf(*this));
  auto help = exec->Output(ctx, "codex", {"plugin", "--help"});
  if (!help) {
    if (Is(help.error(), ErrorCode::kExecutableNotFound)) {
      return Error("codex CLI is not installed; run vorlan install first");
    }
    return Errorf("detect Codex plugin: %w", help.error());
  }
  return help->find("marketplace") != std::string::npos;
}

Result<std::vector<InstalledPlugin>> Runtime::ListInstalledPlugins(const Context& ctx) const {
  VORLAN_TRY_ASSIGN(const os::CommandExecutor* exec, executorOf(*this));
  auto output = exec->Output(ctx, "codex", {"plugin", "list", "--json"});
  if (!output) return Errorf("list installed Codex plugins: %w", output.error());
  auto document = ParseJson(*output);
  if (!document) return Errorf("decode installed Codex plugins: %w", document.error());
  // A null document decodes to nothing, like a missing member.
  if (!document->is_object() && !document->is_null()) {
    return Errorf("decode installed Codex plugins: expected an object, found %s",
                  document->type_name());
  }
  const Json* installed = document->is_null() ? nullptr : FindMember(*document, "installed");
  if (installed == nullptr || installed->is_null()) {
    return Error("codex plugin list is missing the installed array");
  }
  auto plugins = DecodeInstalled(*installed);
  if (!plugins) return Errorf("decode installed Codex plugins: %w", plugins.error());
  VORLAN_TRY(CheckPluginIDs(*plugins));
  return plugins;
}

}  // namespace vorlan::app
