/*
 * Turns one call of Client::Do into a chain of requests over a single Exchange, which takes the
 * transport settings, the context and the deadline once at the start. An answer is either final or
 * a redirect; a redirect is resolved, rebuilt from the first request by redirectedRequest and put
 * to CheckRedirect before it is sent. A final answer carries the exchange away as its body, which
 * ReadAtMost can then read. Errors on the way are wrapped by requestError with the URL they
 * concern.
 */
#include "httpx/client.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/format.h"
#include "base/text.h"
#include "httpx/exchange.h"
#include "httpx/status_text.h"

namespace vorlan::httpx {
namespace {

// Headers that must not reach another origin than the one they were meant for.
constexpr std::string_view kCredentialHeaders[] = {"Authorization", "Www-Authenticate", "Cookie",
                                                   "Cookie2"};

// "Get" for GET, as request errors name the method.
std::string methodWord(std::string_view method) {
  if (method.empty()) return "";
  return std::string(method.substr(0, 1)) + text::ToLowerASCII(method.substr(1));
}

Error requestError(const Request& request, const Error& cause) {
  return Errorf("%s %q: %w", methodWord(request.Method), request.URL.Text, cause);
}

bool isFollowedRedirect(int code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

bool sameOrigin(const URL& a, const URL& b) {
  return EqualFoldASCII(a.Scheme, b.Scheme) && EqualFoldASCII(a.Host, b.Host);
}

Request redirectedRequest(const Request& first, const Request& current, int code, URL target) {
  Request next;
  // A POST answered with 302 goes on as GET, one answered with 307 stays POST, and HEAD stays HEAD
  // for all five codes.
  next.Method = current.Method;
  // Without a body to send again, a See Other and the older codes turn
  // into GET as browsers do.
  if ((code == 301 || code == 302 || code == 303) && next.Method != "GET" &&
      next.Method != "HEAD") {
    next.Method = "GET";
  }
  // Compared with the first request, not the previous hop, and the headers are copied from there
  // too: on a way from one origin to another and back, the other gets no credentials but the
  // return visit does.
  const bool keep_credentials = sameOrigin(target, first.URL);
  for (const auto& [name, value] : first.Header) {
    bool credential = false;
    for (std::string_view header : kCredentialHeaders) credential |= EqualFoldASCII(name, header);
    if (!credential || keep_credentials) next.Header.emplace_back(name, value);
  }
  next.URL = std::move(target);
  return next;
}

}  // namespace

void Request::SetHeader(std::string name, std::string value) {
  // A match keeps its place and spelling and takes the new value, so setting a name again in
  // different case adds no second entry.
  for (auto& [existing, old_value] : Header) {
    if (EqualFoldASCII(existing, name)) {
      old_value = std::move(value);
      return;
    }
  }
  Header.emplace_back(std::move(name), std::move(value));
}

Result<Request> NewRequest(std::string method, std::string_view url) {
  VORLAN_TRY_ASSIGN(URL parsed, ParseURL(url));
  Request request;
  request.Method = std::move(method);
  request.URL = std::move(parsed);
  return request;
}

Result<Response> Client::Do(const Context& ctx, const Request& request) const {
  std::optional<Context::Clock::time_point> deadline;
  // Fixed once before the loop, so redirects use up the same time instead of starting it afresh.
  if (Timeout > std::chrono::nanoseconds::zero()) {
    deadline =
        Context::Clock::now() + std::chrono::duration_cast<Context::Clock::duration>(Timeout);
  }
  Result<std::unique_ptr<Exchange>> exchange = NewExchange(Transport, ctx, deadline);
  if (!exchange) return requestError(request, exchange.error());

  std::size_t requests_made = 0;
  Request current = request;
  for (;;) {
    Result<ResponseHead> head = (*exchange)->Send(current);
    if (!head) return requestError(current, head.error());
    if (!isFollowedRedirect(head->StatusCode) || head->Location.empty()) {
      Response response;
      response.URL = std::move(current.URL);
      response.StatusCode = head->StatusCode;
      response.Status = StatusLine(head->StatusCode, head->Reason);
      response.Body = std::move(*exchange);
      return response;
    }
    Result<URL> target = ResolveReference(current.URL, head->Location);
    if (!target) {
      return requestError(current, Errorf("failed to parse Location header %q: %v", head->Location,
                                          target.error()));
    }
    Request next = redirectedRequest(request, current, head->StatusCode, std::move(*target));
    // Counted before the check, so the first redirect reports 1; with a limit of 10 the tenth
    // redirect is refused and no eleventh request goes out.
    ++requests_made;
    if (CheckRedirect) {
      if (Status allowed = CheckRedirect(next, requests_made); !allowed) {
        return requestError(next, allowed.error());
      }
    }
    current = std::move(next);
  }
}

RedirectCheck StopAfterRedirects(std::size_t limit) {
  return [limit](const Request&, std::size_t requests_made) -> Status {
    // Each request made so far was answered with a redirect.
    if (requests_made >= limit) return Errorf("stopped after %d redirects", limit);
    return Ok();
  };
}

Client withDefaultTimeout(const std::optional<Client>& client, std::chrono::nanoseconds timeout) {
  Client chosen = client.value_or(Client{});
  if (chosen.Timeout <= std::chrono::nanoseconds::zero()) chosen.Timeout = timeout;
  return chosen;
}

Result<std::string> ReadAtMost(Reader& body, std::size_t limit) {
  std::string data;
  std::array<char, 64 * 1024> chunk;
  while (data.size() < limit) {
    // With a limit of 150001 and full reads the sizes are 65536, 65536 and 18929. A read of zero
    // bytes goes round again; kEndOfInput is what ends a short body.
    const std::size_t allowed = std::min(chunk.size(), limit - data.size());
    Result<std::size_t> count = body.Read(std::span(chunk.data(), allowed));
    if (!count) {
      if (Is(count.error(), ErrorCode::kEndOfInput)) break;
      return count.error();
    }
    data.append(chunk.data(), *count);
  }
  return data;
}

}  // namespace vorlan::httpx
