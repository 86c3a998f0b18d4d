// The Git hosting service of the plugin mirror, as the sandbox serves it:
// a raw file asked of the Git host is handed over to the raw-content host
// with a token in the query, and served there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>

#include "base/error.h"

namespace vorlan::sandbox {

// What the service does wrong, for trying the client's refusals.
enum class GitFailure {
  kNone,
  kNoQuery,    // hands over without a query
  kOtherPath,  // hands over to another file
  kOtherHost,  // hands over to a host that is neither of the two
  kStatus,     // answers 500
  kOversize,   // serves one byte more than the client takes
  kInvalid,    // serves text that is not a manifest
};

// "none", "no-query", "other-path", "other-host", "status", "oversize",
// "invalid".
std::vector<std::string_view> GitFailureNames();
Result<GitFailure> ParseGitFailure(std::string_view name);

struct GitService {
  std::string Manifest;  // .agents/plugins/marketplace.json of the mirror, at every ref
  GitFailure Failure = GitFailure::kNone;
};

// A manifest of two plugins kept as paths inside the mirror.
std::string DefaultMirrorManifest();

// GET /vorlan/plugins/raw/REF/.agents/plugins/marketplace.json on the Git
// host and on the raw-content host; 404 for any other file.
void RegisterGitService(httplib::Server& routes, GitService service);

}  // namespace vorlan::sandbox
