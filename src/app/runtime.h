// node, npm and the Codex CLI, driven through one process-running role.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/io.h"
#include "os/process.h"

namespace vorlan::app {

struct CodexInfo {
  std::string Path;
  std::string Version;
  friend bool operator==(const CodexInfo&, const CodexInfo&) = default;
};

struct InstalledPlugin {
  std::string PluginID;
  std::string Name;
  std::string MarketplaceName;
  std::string Version;
  friend bool operator==(const InstalledPlugin&, const InstalledPlugin&) = default;
};

struct Runtime {
  // Runs node, npm and codex; without one every operation fails.
  std::shared_ptr<const os::CommandExecutor> Exec;

  Status CheckNodeAndNPM(const Context& ctx) const;
  // nullopt when codex is not on the search path.
  Result<std::optional<CodexInfo>> DetectCodex(const Context& ctx) const;
  Status InstallCodex(const Context& ctx, Reader& in, Writer& out, Writer& err) const;
  Status UpdateCodex(const Context& ctx, Reader& in, Writer& out, Writer& err) const;
  Status RunCodex(const Context& ctx, const std::vector<std::string>& args, Reader& in, Writer& out,
                  Writer& err) const;
  Result<bool> DetectCodexPlugin(const Context& ctx) const;
  Result<std::vector<InstalledPlugin>> ListInstalledPlugins(const Context& ctx) const;
};

// The major version of `node --version`, in the 64-bit range.
Result<long long> nodeMajor(std::string_view version);

}  // namespace vorlan::app
