// The Mirap API's Responses endpoint, as the sandbox serves it: enough of
// the relay for the Codex CLI to finish a turn.
#pragma once

#include <string>

#include <httplib.h>

#include "tools/sandbox/api_access.h"

namespace vorlan::sandbox {

// What the sandbox's assistant says to `model`.
std::string SandboxAnswer(const std::string& model);

// POST /v1/responses for the accepted key and a streaming request that
// names a model: server-sent events of the created response, one
// assistant message (SandboxAnswer) and the completed response. 401 for
// any other or no key, 400 for a request the sandbox cannot answer.
void RegisterResponsesService(httplib::Server& routes, APIAccess access);

}  // namespace vorlan::sandbox
