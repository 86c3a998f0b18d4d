// The HTTPS client every exchange of the program goes through: one request,
// redirects followed by the client itself so that each hop is checked before
// it is sent, one overall time limit, and a body that is read as a stream.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/io.h"
#include "httpx/url.h"

namespace vorlan::httpx {

struct Request {
  std::string Method = "GET";
  httpx::URL URL;
  std::vector<std::pair<std::string, std::string>> Header;

  void SetHeader(std::string name, std::string value);
};

// A request for `url`. Fails with the error of ParseURL.
Result<Request> NewRequest(std::string method, std::string_view url);

struct Response {
  httpx::URL URL;  // of the request that produced this response
  int StatusCode = 0;
  std::string Status;  // "401 Unauthorized"
  // The body as a stream; destroying it closes the exchange.
  std::unique_ptr<Reader> Body;
};

// How connections are made. Chosen where the real collaborators are built;
// test builds fill it from the VORLAN_TEST_* hooks there.
struct TransportSettings {
  // PEM files of trust anchors added to the system store.
  std::vector<std::string> ExtraCAFiles;
  // "HOST:PORT:ADDR:PORT2" entries: the URL keeps its host and port, the
  // connection goes to ADDR:PORT2.
  std::vector<std::string> ConnectTo;
};

// Decides whether to follow a redirect to `next`, after `requests_made`
// requests of the exchange (the first one included). An error stops the
// exchange. No chain of earlier requests is kept: a server that redirects
// for as long as the time limit lasts must not grow the client's memory.
using RedirectCheck = std::function<Status(const Request& next, std::size_t requests_made)>;

// How many redirects a client takes unless its check is replaced.
inline constexpr std::size_t kMaxRedirects = 10;

// Refuses to go on once `limit` requests have been answered with a
// redirect, with "stopped after N redirects": `limit` requests in all.
RedirectCheck StopAfterRedirects(std::size_t limit);

struct Client {
  TransportSettings Transport;
  // Empty: every redirect is followed. A redirect policy (redirect_policy.h)
  // runs before it, so the limit holds for every client of the program.
  RedirectCheck CheckRedirect = StopAfterRedirects(kMaxRedirects);
  // Covers connecting, every redirect and reading the body; zero or
  // negative means no limit.
  std::chrono::nanoseconds Timeout{0};

  // Sends `request` and follows redirects (301, 302, 303, 307, 308 with a
  // Location). Failures read `Get "URL": REASON`, naming the URL of the
  // request that failed.
  Result<Response> Do(const Context& ctx, const Request& request) const;
};

// `client`, a copy of it with `timeout` when it has no time limit, or a new
// client with `timeout` when absent.
Client withDefaultTimeout(const std::optional<Client>& client, std::chrono::nanoseconds timeout);

// At most `limit` bytes of `body`, fewer when it ends first; a read error is
// returned unchanged. Asking for one byte more than a cap tells an
// over-long body without reading the rest of it.
Result<std::string> ReadAtMost(Reader& body, std::size_t limit);

}  // namespace vorlan::httpx
