// Restrictions on where a server may redirect a client.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "base/error.h"
#include "httpx/client.h"

namespace vorlan::httpx {

// Refuses the redirect to `next` with an error, or allows it.
using RedirectPolicy = std::function<Status(const Request& next)>;

// A copy of `client` (or of an empty client) whose redirects must pass
// `policy` before the client's own check sees them, and whose time limit
// is `timeout` unless the client had a positive one.
Client WithRedirectPolicy(const std::optional<Client>& client, std::chrono::nanoseconds timeout,
                          RedirectPolicy policy);

// Allows a redirect only back to `expected` itself (scheme and host
// ignoring letter case); with no URL every redirect is refused with
// "redirect is not allowed".
RedirectPolicy ExactURLPolicy(std::optional<URL> expected);

}  // namespace vorlan::httpx
