// The release server of the self-update, as the sandbox serves it: the
// signed manifest of the newest release and its artifacts, read from a
// directory that vorlan-release wrote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>

#include "base/error.h"

namespace vorlan::sandbox {

// What the server does wrong, for trying the client's refusals.
enum class ReleaseFailure {
  kNone,
  kRedirect,  // every release path answers 302 to another path
  kShort,     // an artifact's body ends one byte early
  kLong,      // an artifact's body carries one byte more
  kStall,     // an artifact's body stops half-way, the connection kept open
};

// "none", "redirect", "short", "long", "stall".
std::vector<std::string_view> ReleaseFailureNames();
Result<ReleaseFailure> ParseReleaseFailure(std::string_view name);

struct ReleaseService {
  std::string Dir;  // latest.json, latest.json.sig and the artifact files
  ReleaseFailure Failure = ReleaseFailure::kNone;
};

// GET /releases/latest.json, /releases/latest.json.sig and
// /downloads/NAME (NAME one of the six artifact names) on the release
// origin's host, each streamed from its file in the directory; 404 when
// the file is absent. The query (?version=) is accepted and ignored.
void RegisterReleaseService(httplib::Server& routes, ReleaseService service);

}  // namespace vorlan::sandbox
