/*
 * Builds clients and checks that limit redirects; the policy is wrapped around the client's own
 * check as one function.
 */
#include "httpx/redirect_policy.h"

#include <utility>

namespace vorlan::httpx {

Client WithRedirectPolicy(const std::optional<Client>& client, std::chrono::nanoseconds timeout,
                          RedirectPolicy policy) {
  Client derived = client.value_or(Client{});
  if (derived.Timeout <= std::chrono::nanoseconds::zero()) derived.Timeout = timeout;
  // The client's own check is moved into the closure before the closure takes its place, so it is
  // wrapped, not lost.
  derived.CheckRedirect = [policy = std::move(policy),
                           user_check = std::move(derived.CheckRedirect)](
                              const Request& next, std::size_t requests_made) -> Status {
    VORLAN_TRY(policy(next));
    if (user_check) return user_check(next, requests_made);
    return Ok();
  };
  return derived;
}

RedirectPolicy ExactURLPolicy(std::optional<URL> expected) {
  return [expected = std::move(expected)](const Request& next) -> Status {
    // The test for a value comes first, as the later terms dereference `expected`. Path is
    // compared decoded, the query as raw text: "x=1&y=2" differs from "y=2&x=1".
    const bool same = expected.has_value() && EqualFoldASCII(next.URL.Scheme, expected->Scheme) &&
                      EqualFoldASCII(next.URL.Host, expected->Host) && !next.URL.HasUserInfo() &&
                      next.URL.Fragment.empty() && next.URL.Path == expected->Path &&
                      next.URL.RawQuery == expected->RawQuery;
    if (!same) return Error("redirect is not allowed");
    return Ok();
  };
}

}  // namespace vorlan::httpx
