/*
 * Checks for node, npm and the Codex CLI, installs or updates the CLI through npm, and reads its
 * plugin list. Each Runtime method first gets the executor from executorOf, so a Runtime without
 * one fails before a program is looked up or started. Failures come back as errors prefixed with
 * the step that failed, wrapping the cause so that callers can still test its code. The plugin
 * list passes through two stages: DecodeInstalled checks the JSON types, then CheckPluginIDs trims
 * and vets the IDs, and callers see the list only if both succeed.
 */
#include "app/runtime.h"

#include <set>
#include <string_view>

#include "base/format.h"
#include "base/text.h"
#include "json/reader.h"

namespace vorlan::app {
namespace {

constexpr long long kMinimumNodeMajor = 20;
const std::vector<std::string> kInstallCodexArgs = {"install", "-g", "@openai/codex@latest"};

// A JSON null leaves a string member empty, as the Codex CLI writes nulls
// for values it does not know.
Status ReadStringMember(const json::Value& object, std::string_view name, std::size_t entry,
                        std::string& out) {
  // A missing member and a null one both leave out untouched, which is the empty string for a
  // fresh InstalledPlugin. Another type, such as the number 7, is an error naming the member and
  // the entry.
  const json::Value* value = object.Find(name);
  if (value == nullptr || value->IsNull()) return Ok();
  const std::string* text = value->AsString();
  if (text == nullptr) {
    return Errorf("expected a string for member %q of entry %d, found %s", name, entry,
                  json::TypeName(value->type()));
  }
  out = *text;
  return Ok();
}

Result<std::vector<InstalledPlugin>> DecodeInstalled(const json::Value& installed) {
  if (!installed.IsArray()) {
    return Errorf("expected an array for \"installed\", found %s",
                  json::TypeName(installed.type()));
  }
  std::vector<InstalledPlugin> plugins;
  for (const json::Value& item : installed.Elements()) {
    // Entries are numbered from 1 for messages. The size works as a counter because each pass
    // either appends one plugin or returns, so the third element sees size 2 and is entry 3.
    const std::size_t entry = plugins.size() + 1;
    InstalledPlugin plugin;
    // A null element skips the reads but is still appended, which keeps the numbering in step with
    // the array; CheckPluginIDs then refuses it for its empty ID.
    if (!item.IsNull()) {
      if (!item.IsObject()) {
        return Errorf("expected an object for entry %d, found %s", entry,
                      json::TypeName(item.type()));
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

// Replaces each PluginID with its trimmed form, and stops at the first bad entry. On failure
// earlier entries may already be rewritten, so the caller must drop the list.
Status CheckPluginIDs(std::vector<InstalledPlugin>& plugins) {
  std::set<std::string, std::less<>> seen;
  for (std::size_t i = 0; i < plugins.size(); ++i) {
    const std::size_t entry = i + 1;
    // This must look at the raw ID: trimming first would strip control characters that count as
    // white space, such as a trailing newline, and hide them.
    if (text::ContainsControl(plugins[i].PluginID)) {
      return Errorf("codex plugin list entry %d has a control character in pluginId", entry);
    }
    const std::string_view id = text::TrimSpace(plugins[i].PluginID);
    if (id.empty()) return Errorf("codex plugin list entry %d has an empty pluginId", entry);
    // The ID goes back to the Codex CLI as an argument.
    if (id.starts_with('-')) {
      return Errorf("codex plugin list entry %d has a pluginId that looks like an option", entry);
    }
    // Compared after trimming, so "a" and " a " are duplicates.
    if (seen.contains(id)) return Errorf("codex plugin list contains duplicate pluginId %q", id);
    plugins[i].PluginID = std::string(id);
    seen.insert(plugins[i].PluginID);
  }
  return Ok();
}

// The returned pointer is borrowed from the Runtime's shared_ptr and must not outlive it.
Result<const os::CommandExecutor*> executorOf(const Runtime& runtime) {
  if (!runtime.Exec) return Error("command executor is unavailable");
  return runtime.Exec.get();
}

}  // namespace

Result<long long> nodeMajor(std::string_view version) {
  std::string_view trimmed = text::TrimSpace(version);
  if (trimmed.starts_with('v')) trimmed.remove_prefix(1);
  // Without a dot, find gives npos and substr keeps the whole text. "v20.11.1" and "v20" both
  // yield "20", while ".20" yields an empty major and is refused below.
  const std::string_view major = trimmed.substr(0, trimmed.find('.'));
  long long value = 0;
  if (major.empty() || !text::ParseInt64(major, value)) {
    return Errorf("unable to parse Node.js version %q", trimmed);
  }
  return value;
}

Status Runtime::CheckNodeAndNPM(const Context& ctx) const {
  VORLAN_TRY_ASSIGN(const os::CommandExecutor* exec, executorOf(*this));
  // Both lookups come before node is started, so a missing program is reported by name. npm is
  // only looked up here, not run.
  if (auto found = exec->LookPath("node"); !found) {
    return Errorf("node executable is required: %w", found.error());
  }
  if (auto found = exec->LookPath("npm"); !found) {
    return Errorf("npm executable is required: %w", found.error());
  }
  auto version = exec->Output(ctx, "node", {"--version"});
  if (!version) return Errorf("check node version: %w", version.error());
  VORLAN_TRY_ASSIGN(const long long major, nodeMajor(*version));
  // The limit itself passes: 20 is accepted and 19 refused. The message spells out 20, so it has
  // to change together with kMinimumNodeMajor.
  if (major < kMinimumNodeMajor) return Errorf("node.js 20 or newer is required (found %d)", major);
  return Ok();
}

Result<std::optional<CodexInfo>> Runtime::DetectCodex(const Context& ctx) const {
  VORLAN_TRY_ASSIGN(const os::CommandExecutor* exec, executorOf(*this));
  auto path = exec->LookPath("codex");
  if (!path) {
    // Only "not found" means that Codex is absent. Other lookup failures stay errors, so that a
    // broken search path is not mistaken for a missing CLI.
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
  // Runs the same npm command as InstallCodex, since the @latest tag also moves an existing
  // install forward; only the error prefix differs.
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
  // No lookup is made beforehand; a missing CLI shows up as the error code of this call.
  auto help = exec->Output(ctx, "codex", {"plugin", "--help"});
  if (!help) {
    if (Is(help.error(), ErrorCode::kExecutableNotFound)) {
      return Error("codex CLI is not installed; run vorlan install first");
    }
    return Errorf("detect Codex plugin: %w", help.error());
  }
  // A case-sensitive search of the help text, so "Marketplace" alone does not count as support.
  return help->find("marketplace") != std::string::npos;
}

Result<std::vector<InstalledPlugin>> Runtime::ListInstalledPlugins(const Context& ctx) const {
  VORLAN_TRY_ASSIGN(const os::CommandExecutor* exec, executorOf(*this));
  auto output = exec->Output(ctx, "codex", {"plugin", "list", "--json"});
  if (!output) return Errorf("list installed Codex plugins: %w", output.error());
  auto document = json::Read(*output);
  if (!document) return Errorf("decode installed Codex plugins: %w", document.error());
  // A null document decodes to nothing, like a missing member.
  if (!document->IsObject() && !document->IsNull()) {
    return Errorf("decode installed Codex plugins: expected an object, found %s",
                  json::TypeName(document->type()));
  }
  const json::Value* installed = document->Find("installed");
  // An absent or null member is an error, whereas an empty array is a valid list with no plugins.
  if (installed == nullptr || installed->IsNull()) {
    return Error("codex plugin list is missing the installed array");
  }
  auto plugins = DecodeInstalled(*installed);
  if (!plugins) return Errorf("decode installed Codex plugins: %w", plugins.error());
  VORLAN_TRY(CheckPluginIDs(*plugins));
  return plugins;
}

}  // namespace vorlan::app
