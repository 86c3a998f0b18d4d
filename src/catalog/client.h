// The model catalog of the Mirap API, reduced to the models the Codex CLI
// can drive.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "catalog/model_catalog.h"
#include "httpx/client.h"

namespace vorlan::catalog {

// The whole-request time limit of the catalog's HTTP client.
inline constexpr std::chrono::seconds kRequestTimeout{15};

// A non-success answer of the catalog, carried as the payload of an Error.
struct HTTPError {
  int StatusCode = 0;
  std::string Status;  // "401 Unauthorized"

  // "model catalog returned HTTP 401 Unauthorized"
  std::string Message() const;
  // Message() of `error`, or "model catalog request failed" without one.
  static std::string MessageOf(const HTTPError* error);
};

// True when `error` is, or wraps, an HTTPError for status 401 or 403.
bool IsAuthenticationError(const Error& error);

class Client final : public ModelCatalog {
 public:
  // Origin, optionally with a path, of the API; empty means the built-in one.
  std::string BaseURL;
  // Sends the requests; absent means a client with kRequestTimeout.
  std::optional<httpx::Client> HTTPClient;

  Result<std::vector<std::string>> Models(const Context& ctx,
                                          const std::string& api_key) const override;
};

// A client for the built-in origin over `http_client`, or over a new client
// with kRequestTimeout when none is given.
Client NewClient(std::optional<httpx::Client> http_client);

}  // namespace vorlan::catalog
