/*
 * Tests the exact-URL policy and the client wrapper by calling the policies and redirect checks
 * directly, without any network traffic. RequestFor and Parsed turn literal URLs into the values
 * those checks take. The wrapper tests cover the choice of time limit, the order of the two checks
 * and the redirect limit that a base client brings along.
 */
#include "httpx/redirect_policy.h"

#include <gtest/gtest.h>

#include "tests/support/matchers.h"

namespace vorlan::httpx {
namespace {

using ::vorlan::testing::ErrorIs;
using ::vorlan::testing::IsOk;
using namespace std::chrono_literals;

// Goes through NewRequest, so the tests compare URLs as the client's own parser splits them.
Request RequestFor(std::string_view url) {
  Result<Request> request = NewRequest("GET", url);
  EXPECT_THAT(request, IsOk());
  return *request;
}

URL Parsed(std::string_view url) { return RequestFor(url).URL; }

TEST(ExactURLPolicyTest, AllowsOnlyTheSameURL) {
  // Each refused case below departs from this URL in one respect. The query must match as text,
  // order included, an explicit ":443" counts as another host, and an empty user name before "@"
  // still counts as user info.
  const RedirectPolicy policy = ExactURLPolicy(Parsed("https://example.test/a/B?x=1&y=2"));
  struct Case {
    const char* next;
    bool allowed;
  } cases[] = {
      {"https://example.test/a/B?x=1&y=2", true},
      {"HTTPS://EXAMPLE.Test/a/B?x=1&y=2", true},
      {"https://example.test/a/%42?x=1&y=2", true},  // the decoded path counts
      {"https://example.test/a/b?x=1&y=2", false},
      {"https://example.test/a/B?x=1&y=3", false},
      {"https://example.test/a/B?y=2&x=1", false},
      {"https://example.test/a/B", false},
      {"https://example.test/a/B?x=1&y=2#top", false},
      {"https://user@example.test/a/B?x=1&y=2", false},
      {"https://@example.test/a/B?x=1&y=2", false},
      {"https://example.test:443/a/B?x=1&y=2", false},
      {"http://example.test/a/B?x=1&y=2", false},
      {"https://other.test/a/B?x=1&y=2", false},
  };
  for (const Case& c : cases) {
    // Adds the URL to a failure message, since the cases share the same two assertions.
    SCOPED_TRACE(c.next);
    if (c.allowed) {
      EXPECT_THAT(policy(RequestFor(c.next)), IsOk());
    } else {
      EXPECT_THAT(policy(RequestFor(c.next)), ErrorIs("redirect is not allowed"));
    }
  }
}

// Even a plain URL without query or fragment is refused when there is nothing to compare it with.
TEST(ExactURLPolicyTest, WithoutAnExpectedURLRefusesEverything) {
  EXPECT_THAT(ExactURLPolicy(std::nullopt)(RequestFor("https://example.test/")),
              ErrorIs("redirect is not allowed"));
}

TEST(WithRedirectPolicyTest, KeepsAPositiveTimeLimitAndFillsAMissingOne) {
  const auto allow = [](const Request&) { return Ok(); };
  Client thirty;
  thirty.Timeout = 30s;
  Client zero;
  Client negative;
  negative.Timeout = -1s;
  EXPECT_EQ(WithRedirectPolicy(thirty, 15s, allow).Timeout, 30s);
  EXPECT_EQ(WithRedirectPolicy(zero, 15s, allow).Timeout, 15s);
  EXPECT_EQ(WithRedirectPolicy(negative, 15s, allow).Timeout, 15s);
  EXPECT_EQ(WithRedirectPolicy(std::nullopt, 15s, allow).Timeout, 15s);
  // The wrapper works on a copy, so the client passed in is unchanged.
  EXPECT_EQ(thirty.Timeout, 30s);
}

// The two checks refuse different paths with different messages, so each result shows which of
// them decided.
TEST(WithRedirectPolicyTest, PolicyDecidesFirstThenTheClientsOwnCheck) {
  int own_calls = 0;
  std::size_t seen_via = 0;
  Client base;
  base.Timeout = 0s;
  // A setting the wrapper has no reason to touch, used to show that the rest of the client is
  // carried over.
  base.Transport.ConnectTo = {"a:1:b:2"};
  base.CheckRedirect = [&](const Request& next, std::size_t requests_made) -> Status {
    ++own_calls;
    seen_via = requests_made;
    if (next.URL.Path == "/own-refuses") return Error("own check refused");
    return Ok();
  };
  const Client derived = WithRedirectPolicy(base, 15s, [](const Request& next) -> Status {
    if (next.URL.Path == "/policy-refuses") return Error("policy refused");
    return Ok();
  });
  const std::size_t via = 1;

  EXPECT_THAT(derived.CheckRedirect(RequestFor("https://example.test/policy-refuses"), via),
              ErrorIs("policy refused"));
  // The policy's refusal ends the check, so the client's own one has not run yet.
  EXPECT_EQ(own_calls, 0);
  EXPECT_THAT(derived.CheckRedirect(RequestFor("https://example.test/own-refuses"), via),
              ErrorIs("own check refused"));
  EXPECT_THAT(derived.CheckRedirect(RequestFor("https://example.test/fine"), via), IsOk());
  // The calls for "/own-refuses" and "/fine" both passed the policy and reached the own check,
  // which makes two.
  EXPECT_EQ(own_calls, 2);
  EXPECT_EQ(seen_via, 1u);
  EXPECT_EQ(derived.Transport.ConnectTo, base.Transport.ConnectTo);

  // The given client keeps its own check and time limit.
  EXPECT_EQ(base.Timeout, 0s);
  // The base client accepts the path that the derived one refused, and this third call raises the
  // counter to 3.
  EXPECT_THAT(base.CheckRedirect(RequestFor("https://example.test/policy-refuses"), via), IsOk());
  EXPECT_EQ(own_calls, 3);
}

// Every client of the program, one made from nothing included, takes ten
// redirects at most: the policies allow a loop back to the same URL.
TEST(WithRedirectPolicyTest, TheBaseClientStopsAfterTenRedirects) {
  const auto allow = [](const Request&) { return Ok(); };
  for (const Client& derived :
       {WithRedirectPolicy(std::nullopt, 15s, allow), WithRedirectPolicy(Client{}, 15s, allow),
        WithRedirectPolicy(withDefaultTimeout(std::nullopt, 15s), 15s,
                           ExactURLPolicy(Parsed("https://x.test/a")))}) {
    // The same URL that the exact policy expects, so all three policies let it pass and a refusal
    // must come from the base client's check.
    const Request next = RequestFor("https://x.test/a");
    // The second argument is the number of requests already made: nine still allow another, ten do
    // not.
    EXPECT_THAT(derived.CheckRedirect(next, 9), IsOk());
    EXPECT_THAT(derived.CheckRedirect(next, 10), ErrorIs("stopped after 10 redirects"));
  }
}

}  // namespace
}  // namespace vorlan::httpx
