/*
 * Runs ParseURL and ResolveReference over tables of input and expected result: the fields, the
 * rebuilt Text, the accessors, resolution and the wording of errors. Each loop traces its input,
 * so a failure shows the row it belongs to. Rows expected to succeed are asserted before the URL
 * is read, because a failed Result holds none; such a failure ends the test and leaves its later
 * rows unrun.
 */
#include "httpx/url.h"

#include <gtest/gtest.h>

#include "tests/support/matchers.h"

namespace vorlan::httpx {
namespace {

using ::vorlan::testing::ErrorIs;
using ::vorlan::testing::IsOk;

// Query and fragment are compared encoded, Path decoded: "%2F" turns into a slash in "/v1/a/b"
// while "x=%41" stays. The scheme is lowered but the host keeps its letter case.
TEST(ParseURLTest, SplitsTheParts) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    // nullopt without "@", but "" when nothing stands before the "@" or the colon; HasUserInfo
    // depends on the difference.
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
      {"https://:token@example.test/", "https", "example.test", "", "/", "", ""},
      {"https://a%40b@example.test/", "https", "example.test", "a@b", "/", "", ""},
      {"other://example.test/x", "other", "example.test", std::nullopt, "/x", "", ""},
      // Only the first "?" and "#" split; "@" and ":" after the host are path.
      {"https://h/a:b@c?q?r#f#g", "https", "h", std::nullopt, "/a:b@c", "q?r", "f%23g"},
      {"file:///etc/hosts", "file", "", std::nullopt, "/etc/hosts", "", ""},
      {"https://h:/", "https", "h:", std::nullopt, "/", "", ""},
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

// Parsing encodes but does not tidy: dot segments and double slashes reach Text unchanged. Encoded
// dots show why Path can't stand in for RawPath, as "/a/%2E%2E/b" decodes to "/a/../b". A "%" that
// starts no escape becomes "%25" in a query, where a path would be refused.
TEST(ParseURLTest, TextIsTheEncodedFormWithItsDotSegments) {
  struct Case {
    const char* text;
    const char* normal;
    const char* path;
  } cases[] = {
      {"HTTPS://Example.test", "https://Example.test/", "/"},
      {"https://h/a b/\xC3\xA9?q=a b&r=\xC3\xA9#x y",
       "https://h/a%20b/%C3%A9?q=a%20b&r=%C3%A9#x%20y", "/a b/\xC3\xA9"},
      {"https://h/a/./b/../c/", "https://h/a/./b/../c/", "/a/./b/../c/"},
      {"https://h/a/b/..", "https://h/a/b/..", "/a/b/.."},
      {"https://h/../../x", "https://h/../../x", "/../../x"},
      {"https://h/a//b", "https://h/a//b", "/a//b"},
      // Encoded dots are names, not dot segments.
      {"https://h/a/%2E%2E/b", "https://h/a/%2E%2E/b", "/a/../b"},
      {"https://h/p?100%&x=%zz", "https://h/p?100%25&x=%25zz", "/p"},
      {"https://h/p?#", "https://h/p", "/p"},
      {"https://u\"@h/\\{}", "https://u%22@h/%5C%7B%7D", "/\\{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<URL> url = ParseURL(c.text);
    ASSERT_THAT(url, IsOk());
    EXPECT_EQ(url->Text, c.normal);
    EXPECT_EQ(url->Path, c.path);
    // The form must be stable: the "%25zz" made by the first parse is now a valid escape and must
    // not become "%2525zz".
    Result<URL> again = ParseURL(url->Text);
    ASSERT_THAT(again, IsOk());
    EXPECT_EQ(again->Text, url->Text);
  }
}

// The brackets go but nothing is decoded, so the zone in "fe80::1%25eth0" keeps its "%25". The
// colons inside the brackets give no port, and the fragment stays out of the request URI.
TEST(ParseURLTest, HostnamePortAndRequestURI) {
  struct Case {
    const char* text;
    const char* hostname;
    const char* port;
    const char* request_uri;
  } cases[] = {
      {"https://example.test/a%20b?x=1#f", "example.test", "", "/a%20b?x=1"},
      {"https://example.test:8443", "example.test", "8443", "/"},
      {"https://[::1]/", "::1", "", "/"},
      {"https://[fe80::1%25eth0]:443/p", "fe80::1%25eth0", "443", "/p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<URL> url = ParseURL(c.text);
    ASSERT_THAT(url, IsOk());
    EXPECT_EQ(url->Hostname(), c.hostname);
    EXPECT_EQ(url->Port(), c.port);
    EXPECT_EQ(url->RequestURI(), c.request_uri);
  }
}

TEST(ParseURLTest, RefusesWhatIsNotAnAbsoluteURL) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "parse \"\": empty url"},
      {"example.test/path", "parse \"example.test/path\": missing protocol scheme"},
      {"://example.test/", "parse \"://example.test/\": missing protocol scheme"},
      {"1http://example.test/",
       "parse \"1http://example.test/\": first path segment in URL cannot contain colon"},
      {"mailto:someone@example.test",
       "parse \"mailto:someone@example.test\": missing \"//\" after scheme"},
      {"https://example.test:99999/",
       "parse \"https://example.test:99999/\": invalid port \":99999\" after host"},
      {"https://example.test:x/",
       "parse \"https://example.test:x/\": invalid port \":x\" after host"},
      {"https://[::1/repo", "parse \"https://[::1/repo\": missing ']' in host"},
      {"https://[::1]x/", "parse \"https://[::1]x/\": invalid port \"x\" after host"},
      {"https://[example]/", "parse \"https://[example]/\": invalid IPv6 address \"[example]\""},
      {"https://exa mple.test/",
       "parse \"https://exa mple.test/\": invalid character \" \" in host name"},
      {"https://a:b:1/", "parse \"https://a:b:1/\": invalid character \":\" in host name"},
      {"https://h/a%zzb", "parse \"https://h/a%zzb\": invalid URL escape \"%zz\""},
      {"https://h/a%2", "parse \"https://h/a%2\": invalid URL escape \"%2\""},
      {"https://u%@h/", "parse \"https://u%@h/\": invalid userinfo"},
      {"https://h/\n", "parse \"https://h/\\n\": invalid control character in URL"},
      {"https://h/\x7f", "parse \"https://h/\\x7f\": invalid control character in URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THAT(ParseURL(c.text), ErrorIs(c.error));
  }
}

// The port belongs to the authority: it stays for "../d" and "?n=3" but not for "//other.test/p".
// "../d" is merged to "/a/b/../d" and becomes "/a/d". In the last row an absolute reference loses
// its dot segments too, unlike the same text given to ParseURL.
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
      {"HTTP://Third.test/./a/../b c", "http://Third.test/b%20c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    Result<URL> resolved = ResolveReference(*base, c.reference);
    ASSERT_THAT(resolved, IsOk());
    EXPECT_EQ(resolved->Text, c.resolved);
  }
}

// The examples of RFC 3986 section 5.4, except those whose result has no
// authority.
TEST(ResolveReferenceTest, TheStandardExamples) {
  // Merging replaces the last segment "d;p", so "g" gives "/b/c/g", while "", "?y" and "#s" keep
  // it. Surplus ".." stop at the root: "../../../g" gives "/g". Dots count only as whole path
  // segments; "g..", "g?y/../x" and "g#s/../x" keep theirs.
  Result<URL> base = ParseURL("http://a/b/c/d;p?q");
  ASSERT_THAT(base, IsOk());
  struct Case {
    const char* reference;
    const char* resolved;
  } cases[] = {
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g/"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    Result<URL> resolved = ResolveReference(*base, c.reference);
    ASSERT_THAT(resolved, IsOk());
    EXPECT_EQ(resolved->Text, c.resolved);
  }
}

// The message quotes the reference as given, not the text joined to the base. "x:y" reads as the
// scheme "x" without an authority, which the base does not supply, while "1x" can't be a scheme at
// all.
TEST(ResolveReferenceTest, ErrorsNameTheReference) {
  Result<URL> base = ParseURL("https://example.test/a");
  ASSERT_THAT(base, IsOk());
  struct Case {
    const char* reference;
    const char* error;
  } cases[] = {
      {"//bad host/", "parse \"//bad host/\": invalid character \" \" in host name"},
      {"/a%zz", "parse \"/a%zz\": invalid URL escape \"%zz\""},
      {"x:y", "parse \"x:y\": missing \"//\" after scheme"},
      {"1x:y", "parse \"1x:y\": first path segment in URL cannot contain colon"},
      {"/a\r\nSet-Cookie: x", "parse \"/a\\r\\nSet-Cookie: x\": invalid control character in URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_THAT(ResolveReference(*base, c.reference), ErrorIs(c.error));
  }
  // A default URL has an empty Text, and the base is checked before the reference, so the quoted
  // text is the base's.
  EXPECT_THAT(ResolveReference(URL{}, "/x"), ErrorIs("parse \"\": base URL is not absolute"));
}

}  // namespace
}  // namespace vorlan::httpx
