// The command line of vorlan-sandbox.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "tools/sandbox/git_service.h"
#include "tools/sandbox/release_service.h"

namespace vorlan::sandbox {

struct SandboxOptions {
  std::string StateDir;                           // where ca.pem, port and sandbox.env go
  std::string Key;                                // the one API key the catalog accepts
  std::vector<std::string> Models;                // what the catalog lists, in order
  int Port = 0;                                   // 0: a free port
  GitFailure PluginsFailure = GitFailure::kNone;  // how the mirror misbehaves
  std::string ReleaseDir;                         // served by the release server; empty: none
  ReleaseFailure ReleaseFailureMode = ReleaseFailure::kNone;  // how the release server misbehaves
  bool Help = false;
};

// The model list when --models is not given: some the installer keeps and
// one (a video model) that its filter drops.
std::vector<std::string> DefaultModels();

Result<SandboxOptions> ParseSandboxArgs(std::span<const std::string> args);

// The usage text, one line per flag.
std::string SandboxUsage();

}  // namespace vorlan::sandbox
