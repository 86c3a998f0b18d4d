// One hop of an exchange at a time over the platform's HTTP stack: send a
// request, wait for the head of its response, then stream its body. The
// client above it follows redirects; this layer never does.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "base/io.h"
#include "httpx/client.h"

namespace vorlan::httpx {

struct ResponseHead {
  int StatusCode = 0;
  std::string Reason;    // the reason phrase; empty when the server sent none
  std::string Location;  // the Location header, trimmed
};

// Reads the body of the last response sent; every wait ends with `ctx` or
// at the deadline given when the exchange was made.
class Exchange : public Reader {
 public:
  // Abandons the previous response, if any, sends `request` and waits for
  // the head of the final (non-interim) response. Errors carry the reason
  // only; the client names the request.
  virtual Result<ResponseHead> Send(const Request& request) = 0;
};

Result<std::unique_ptr<Exchange>> NewExchange(const TransportSettings& transport,
                                              const Context& ctx,
                                              std::optional<Context::Clock::time_point> deadline);

}  // namespace vorlan::httpx
