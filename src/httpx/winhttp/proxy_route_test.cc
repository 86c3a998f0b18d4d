/*
 * Checks route parsing and lookup together, through the two public functions. The first test
 * parses one list of routes and looks up several URLs in it; the second feeds malformed entries
 * one at a time and expects the error to quote the entry.
 */
#include "httpx/winhttp/proxy_route.h"

#include <gtest/gtest.h>

#include "tests/support/matchers.h"

namespace vorlan::httpx::winhttp {
namespace {

using ::vorlan::test_support::ErrorIs;
using ::vorlan::test_support::IsOk;

TEST(ProxyRouteTest, MatchesHostIgnoringCaseAndPortWithTheSchemeDefault) {
  // Two entries share a host and differ in port, so the port has to take part in the choice. The
  // upper-case host shows that entries are lower-cased too, not just URLs.
  Result<std::vector<ProxyRoute>> routes =
      ParseProxyRoutes({"API.vorlan.test:443:localhost:4001", "api.vorlan.test:8443:localhost:4002",
                        "plain.vorlan.test:80:127.0.0.1:4003", "[::1]:443:[::1]:4004"});
  ASSERT_THAT(routes, IsOk());
  // An empty proxy means no route matched: plain.vorlan.test is listed for port 80, so its https
  // URL, which defaults to 443, finds none. Port 0443 is read as a number and matches 443.
  struct Case {
    const char* url;
    std::optional<std::string> proxy;
  } cases[] = {
      {"https://api.vorlan.test/v1/models", "localhost:4001"},
      {"https://Api.Vorlan.Test:443/", "localhost:4001"},
      {"https://api.vorlan.test:0443/", "localhost:4001"},
      {"https://api.vorlan.test:8443/", "localhost:4002"},
      {"http://plain.vorlan.test/", "127.0.0.1:4003"},
      {"https://plain.vorlan.test/", std::nullopt},
      {"https://[::1]/", "[::1]:4004"},
      {"https://other.vorlan.test/", std::nullopt},
      {"https://api.vorlan.test:444/", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Result<URL> url = ParseURL(c.url);
    ASSERT_THAT(url, IsOk());
    EXPECT_EQ(ProxyFor(*routes, *url), c.proxy);
  }
}

TEST(ProxyRouteTest, RefusesEntriesThatAreNotFourParts) {
  // Among these are an empty host, an empty port, a port above 65535, a bracket left open and a
  // fifth part.
  for (const char* entry :
       {"api.vorlan.test:443:localhost", "api.vorlan.test:443:localhost:", ":443:localhost:1",
        "api.vorlan.test::localhost:1", "api.vorlan.test:443:localhost:x",
        "api.vorlan.test:443:localhost:70000", "[::1:443:localhost:1", "a:443:localhost:1:2"}) {
    SCOPED_TRACE(entry);
    EXPECT_THAT(ParseProxyRoutes({entry}), ErrorIs("connect-to entry \"" + std::string(entry) +
                                                   "\" is not HOST:PORT:ADDR:PORT2"));
  }
}

}  // namespace
}  // namespace vorlan::httpx::winhttp
