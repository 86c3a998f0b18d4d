// The command line of vorlan-release.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "base/error.h"

namespace vorlan::release {

struct ReleaseOptions {
  std::string Version;
  std::string Commit;
  std::string KeyFile;                     // the PEM private key
  std::string ArtifactsDir;                // holds the six executables under their release names
  std::string OutDir;                      // receives latest.json and latest.json.sig
  std::optional<std::string> PublishedAt;  // absent: now
  bool PrintPublicKey = false;             // only print the key's public half
  bool Help = false;
};

Result<ReleaseOptions> ParseReleaseArgs(std::span<const std::string> args);

std::string ReleaseUsage();

}  // namespace vorlan::release
