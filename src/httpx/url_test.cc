#include "httpx/url.h"

#include <gtest/gtest.h>

#include "tests/support/matchers.h"

namespace vorlan::httpx {
namespace {

using ::vorlan::testing::ErrorIs;
using ::vorlan::testing::IsOk;

TEST(ParseURLTest, SplitsTheParts) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    std::optional<std::string> user;
    const char* path;
    const char* query;
    const char* fragment;
  } cases[] = {
      {"HTTPS://API.Example.test/v1/a%2Fb?x=%41#frag", "https", "API.Example.test", std::nullopt,
       "/v1/a/b", "x=%41", "frag"},
      {"https://example.test:443", "https", "example.test:443", std::nullopt, "/", "", ""},
      {"https://u:p@[::1]:8443/p?", "https", "[::1]:8443", "u", "/p", "", ""},
      {"https://@example.test/#", "https", "example.test", "", "/", "", ""},
      {"other://example.test/x", "other", "example.test", std::nullopt, "/x", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<URL> url = ParseURL(c.text);
    ASSERT_THAT(url, IsOk());
    EXPECT_EQ(url->Scheme, c.scheme);
    EXPECT_EQ(url->Host, c.host);
    EXPECT_EQ(url->User, c.user);
    EXPECT_EQ(url->Path, c.path);
    EXPECT_EQ(url->RawQuery, c.query);
    EXPECT_EQ(url->Fragment, c.fragment);
  }
}

TEST(ParseURLTest, RefusesWhatIsNotAnAbsoluteURL) {
  EXPECT_THAT(ParseURL("example.test/path"), ErrorIs("parse \"example.test/path\": Bad scheme"));
  EXPECT_THAT(ParseURL("https://example.test:99999/"),
              ErrorIs("parse \"https://example.test:99999/\": Port number was not a decimal "
                      "number between 0 and 65535"));
}

TEST(ResolveReferenceTest, ResolvesLocationValues) {
  Result<URL> base = ParseURL("https://example.test:8443/a/b/c?q=1");
  ASSERT_THAT(base, IsOk());
  struct Case {
    const char* reference;
    const char* resolved;
  } cases[] = {
      {"../d", "https://example.test:8443/a/d"},
      {"/x?y=2", "https://example.test:8443/x?y=2"},
      {"?n=3", "https://example.test:8443/a/b/c?n=3"},
      {"//other.test/p", "https://other.test/p"},
      {"http://third.test/", "http://third.test/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    Result<URL> resolved = ResolveReference(*base, c.reference);
    ASSERT_THAT(resolved, IsOk());
    EXPECT_EQ(resolved->Text, c.resolved);
  }
}

}  // namespace
}  // namespace vorlan::httpx
