/*
 * Runs a MirrorRegistry against a real HTTPS server on loopback and checks which URLs it requests,
 * which redirects it follows and what it makes of the manifest. The fixture's client maps the
 * three host names to that server, whose one route logs the request and passes it to a handler
 * that a test may swap before fetching. A fetch then goes from Fetch through Catalog to the
 * handler, and the test compares the result with the log that Seen copies out. The plain tests at
 * the end need no server: they check URL building, the raw-host redirect rule and the defaults.
 */
#include "plugin/mirror_registry.h"

#include <functional>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/format.h"
#include "tests/support/cost_report.h"
#include "tests/support/https_server.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"
#include "vorlan/build_settings.h"

namespace vorlan::plugin {
namespace {

using ::testing::ElementsAre;
using ::vorlan::testing::ErrorIs;
using ::vorlan::testing::HasValue;
using ::vorlan::testing::HttpsServer;
using ::vorlan::testing::IsOk;
using ::vorlan::testing::TempDir;
using namespace std::chrono_literals;

constexpr std::string_view kManifestPath = "/.agents/plugins/marketplace.json";
constexpr std::string_view kThirdHost = "third.example";
constexpr std::string_view kManifest =
    R"({"name":"upstream","plugins":[{"name":"alpha","source":"./plugins/alpha"}]})";

// The ref goes in as given, so a caller that expects escaping passes the escaped form, such as
// a%2Fb for a/b.
std::string GitURL(std::string_view ref = "main") {
  return Sprintf("https://%s/vorlan/plugins/raw/%s%s", settings::kGitHost, ref, kManifestPath);
}
// The default query must equal the one Mirror appends, since tests use this URL as the address the
// Git host hands over to. Passing an empty query gives the same path without a token.
std::string RawURL(std::string_view ref = "main", std::string_view query = "?token=t0") {
  return Sprintf("https://%s/vorlan/plugins/raw/%s%s%s", settings::kRawContentHost, ref,
                 kManifestPath, query);
}

// The Git host, its raw-content host and a third host, all on one loopback
// server told apart by the Host header. By default the Git host hands the
// manifest over to the raw host with a token, as the real service does.
class MirrorRegistryTest : public ::testing::Test {
 protected:
  // The certificate has to cover all three names, because the client connects to the one server
  // under each of them. The route looks handler_ up on every request, so a test can assign a new
  // one after the server has started.
  void SetUp() override {
    Result<testing::TestCertificates> certificates = testing::MakeTestCertificates(
        dir_.path(), {settings::kGitHost, settings::kRawContentHost, std::string(kThirdHost)});
    ASSERT_THAT(certificates, IsOk());
    ca_file_ = certificates->CAFile;
    server_ = std::make_unique<HttpsServer>(*certificates);
    server_->Routes().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      // The lock is held while handler_ runs. A handler must therefore not call Seen(), which
      // locks the same non-recursive mutex and would block.
      std::lock_guard lock(mutex_);
      const std::string host = req.get_header_value("Host");
      seen_.push_back(host + " " + req.target);
      // Overwritten by each request, so after a hand-over it holds the header that the raw host
      // received, not the one sent to the Git host.
      accept_ = req.get_header_value("Accept");
      handler_(host, req, res);
    });
    ASSERT_THAT(server_->Start(), IsOk());
    handler_ = [this](const std::string& host, const httplib::Request& req,
                      httplib::Response& res) { Mirror(host, req, res); };
  }

  // Answers in two steps: the Git host redirects to the same target on the raw host with the token
  // added, and the raw host serves body_ only when a token is there. Everything else is a 404, so
  // a fetch that skips the hand-over or loses the query fails.
  void Mirror(const std::string& host, const httplib::Request& req, httplib::Response& res) {
    if (host == settings::kGitHost && req.path.starts_with("/vorlan/plugins/raw/")) {
      res.set_redirect(std::string("https://") + settings::kRawContentHost + req.target +
                       "?token=t0");
      return;
    }
    if (host == settings::kRawContentHost && req.has_param("token")) {
      res.set_content(body_, "text/plain");
      return;
    }
    res.status = 404;
  }

  // Gives a client that reaches the loopback server under the real host names. The URLs under test
  // carry no port, so each entry maps port 443 of a name to the port the server got, which is why
  // the server must have been started first. Without the test CA the client would reject the
  // certificate.
  httpx::Client Loopback() const {
    httpx::Client http;
    http.Transport.ExtraCAFiles = {ca_file_};
    for (const std::string_view host : {std::string_view(settings::kGitHost),
                                        std::string_view(settings::kRawContentHost), kThirdHost}) {
      http.Transport.ConnectTo.push_back(Sprintf("%s:443:127.0.0.1:%d", host, server_->Port()));
    }
    return http;
  }

  // Each call builds a fresh registry, so a test that changes Source, Ref or another field keeps
  // its own copy and fetches through that.
  MirrorRegistry Registry() const { return NewMirrorRegistry(dir_.Join("home"), Loopback()); }

  // The default empty ref leaves the choice to registry.Ref.
  Result<MarketplaceCatalog> Fetch(const MirrorRegistry& registry, const std::string& ref = "") {
    return registry.Catalog(Context::Background(), ref);
  }

  // Returns a copy made under the lock, since the server adds entries from its own threads. An
  // entry is the Host header, a space and the request target with its query.
  std::vector<std::string> Seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  // Declared before server_ and so destroyed after it; the certificates lie in this directory.
  TempDir dir_;
  std::string ca_file_;
  std::unique_ptr<HttpsServer> server_;
  std::mutex mutex_;
  std::function<void(const std::string&, const httplib::Request&, httplib::Response&)> handler_;
  std::string body_ = std::string(kManifest);
  std::vector<std::string> seen_;
  std::string accept_;
};

// A redirect to the very same URL is allowed, so only the redirect limit ends this loop. The first
// request and nine followed redirects make ten requests; the tenth redirect is refused and no
// eleventh request is sent.
TEST_F(MirrorRegistryTest, ARedirectBackToTheSameURLStopsAfterTen) {
  handler_ = [](const std::string&, const httplib::Request&, httplib::Response& res) {
    res.set_redirect(GitURL());
  };
  const testing::CostReport cost("mirror_loop");
  EXPECT_THAT(Fetch(Registry()), ErrorIs("fetch plugin catalog: Get \"" + GitURL() +
                                         "\": stopped after 10 redirects"));
  cost.Record(Seen().size());
  // The expected target is taken from the parsed URL, so the log is compared with path and query
  // exactly as they go over the wire.
  EXPECT_EQ(Seen(), std::vector<std::string>(10, std::string(settings::kGitHost) + " " +
                                                     httpx::ParseURL(GitURL())->RequestURI()));
}

TEST_F(MirrorRegistryTest, FollowsTheGitHostToTheRawHostAndParsesTheManifest) {
  Result<MarketplaceCatalog> catalog = Fetch(Registry());
  ASSERT_THAT(catalog, IsOk());
  // Name comes from the manifest, while Source, Ref and Marketplace come from the registry and the
  // call. The name "upstream" differs from the registered one so that a mix-up would show.
  EXPECT_EQ(catalog->Name, "upstream");
  EXPECT_EQ(catalog->Source, DefaultMarketplaceSource());
  EXPECT_EQ(catalog->Ref, "main");
  EXPECT_EQ(catalog->Marketplace, "vorlan-openai-curated");
  ASSERT_EQ(catalog->Presets().size(), 1u);
  // The preset points at the mirror's Git URL, not at the "./plugins/alpha" of its own entry.
  EXPECT_EQ(catalog->Presets()[0].Source, DefaultMarketplaceSource());
  const std::string path = std::string("/vorlan/plugins/raw/main") + std::string(kManifestPath);
  EXPECT_THAT(Seen(),
              ElementsAre(std::string(settings::kGitHost) + " " + path,
                          std::string(settings::kRawContentHost) + " " + path + "?token=t0"));
  EXPECT_EQ(accept_, "application/json");
}

// A ref of the caller wins over registry.Ref, which wins over "main"; a blank one counts as none
// at both steps. The slash in "feature/x" becomes %2F, which keeps the ref a single path segment.
TEST_F(MirrorRegistryTest, ChoosesAndEscapesTheRef) {
  MirrorRegistry registry = Registry();
  ASSERT_THAT(Fetch(registry, "feature/x"), IsOk());
  EXPECT_EQ(Seen()[0], std::string(settings::kGitHost) + " /vorlan/plugins/raw/feature%2Fx" +
                           std::string(kManifestPath));

  registry.Ref = "dev";
  Result<MarketplaceCatalog> fallback = Fetch(registry, "  ");
  ASSERT_THAT(fallback, IsOk());
  EXPECT_EQ(fallback->Ref, "dev");
  registry.Ref = " ";
  fallback = Fetch(registry, "");
  ASSERT_THAT(fallback, IsOk());
  EXPECT_EQ(fallback->Ref, "main");
  // A ref given is used as it is, blanks included.
  handler_ = [this](const std::string&, const httplib::Request&, httplib::Response& res) {
    // Answering at once, without a hand-over, makes the Git host's request the last one logged,
    // which is the one checked below.
    res.set_content(body_, "application/json");
  };
  ASSERT_THAT(Fetch(registry, " v1"), IsOk());
  EXPECT_EQ(Seen().back(), std::string(settings::kGitHost) + " /vorlan/plugins/raw/%20v1" +
                               std::string(kManifestPath));

  EXPECT_THAT(Fetch(registry, "a\tb"),
              ErrorIs("plugin marketplace ref contains a control character"));
  // 0x7f counts as a control character too, and the registry's own ref is checked like one from
  // the caller.
  registry.Ref = "dev\x7f";
  EXPECT_THAT(Fetch(registry, ""), ErrorIs("plugin marketplace ref contains a control character"));
  // Two requests each for "feature/x", "dev" and "main", plus one for " v1", make seven. The two
  // refs with control characters add none, so they are refused before anything is sent.
  EXPECT_EQ(Seen().size(), 7u);
}

// The URL built is the URL requested: no dot segment is resolved away on
// the way, so a ref cannot name another file of the mirror. A hand-over
// to the raw host resolves its Location as any reference is resolved, and
// then names another path, which is refused.
TEST_F(MirrorRegistryTest, ARefOfDotsIsSentAsBuilt) {
  // For "..", the Location path /vorlan/plugins/raw/../.agents/plugins/marketplace.json resolves
  // to /vorlan/plugins/.agents/plugins/marketplace.json, which is no longer the path asked for.
  // The percent sign of "%2e" is escaped itself and the slashes of "a/../b" become %2F, so neither
  // leaves a dot segment to resolve.
  const struct {
    const char* ref;
    const char* segment;
    const char* handed_to;  // the raw host's path once resolved; empty when it is the same
  } cases[] = {{".", ".", "/vorlan/plugins/raw"},
               {"..", "..", "/vorlan/plugins"},
               {"%2e", "%252e", ""},
               {"a/../b", "a%2F..%2Fb", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    {
      // The cases share one fixture, so the log is emptied to hold only the requests of the
      // current ref.
      std::lock_guard lock(mutex_);
      seen_.clear();
    }
    const std::string path =
        std::string("/vorlan/plugins/raw/") + c.segment + std::string(kManifestPath);
    const std::string asked = std::string(settings::kGitHost) + " " + path;
    Result<MarketplaceCatalog> catalog = Fetch(Registry(), c.ref);
    if (*c.handed_to != '\0') {
      EXPECT_THAT(catalog, ErrorIs(Sprintf("fetch plugin catalog: Get \"https://%s%s%s?token=t0\": "
                                           "plugin catalog redirected to an unexpected URL",
                                           settings::kRawContentHost, c.handed_to, kManifestPath)));
      // Only the Git host was asked: the refused address is named in the error but never
      // requested.
      EXPECT_THAT(Seen(), ElementsAre(asked));
      continue;
    }
    ASSERT_THAT(catalog, IsOk());
    EXPECT_EQ(catalog->Ref, c.ref);
    EXPECT_THAT(Seen(), ElementsAre(asked, std::string(settings::kRawContentHost) + " " + path +
                                               "?token=t0"));
  }
}

TEST_F(MirrorRegistryTest, RefusesRedirectsElsewhere) {
  const std::string host = settings::kRawContentHost;
  // Each address differs from the accepted RawURL() in one respect; after the two marked ones come
  // the host, the scheme, an added user and an added fragment. A case thus fails for its own
  // reason.
  const std::string locations[] = {
      RawURL("main", ""),  // no query
      RawURL("dev"),       // another path
      Sprintf("https://%s/vorlan/plugins/raw/main%s?token=t0", kThirdHost, kManifestPath),
      Sprintf("http://%s/vorlan/plugins/raw/main%s?token=t0", host, kManifestPath),
      Sprintf("https://me@%s/vorlan/plugins/raw/main%s?token=t0", host, kManifestPath),
      RawURL("main", "?token=t0#part"),
  };
  for (const std::string& location : locations) {
    handler_ = [&](const std::string& at, const httplib::Request& req, httplib::Response& res) {
      if (at == settings::kGitHost) return res.set_redirect(location);
      // Had the redirect to "dev" been followed, Mirror would have served the manifest there, so
      // the error can only come from the redirect check.
      Mirror(at, req, res);
    };
    EXPECT_THAT(Fetch(Registry()), ErrorIs("fetch plugin catalog: Get \"" + location +
                                           "\": plugin catalog redirected to an unexpected URL"));
  }
}

// The hand-over to the raw host belongs to the Git host alone. A mirror elsewhere may redirect to
// its own URL, where the host's case does not matter, but is refused the raw address that the Git
// host may use.
TEST_F(MirrorRegistryTest, AnotherHostMayOnlyRedirectToItsOwnURL) {
  MirrorRegistry registry = Registry();
  registry.Source = Sprintf("https://%s/vorlan/plugins.git", kThirdHost);
  const std::string own = Sprintf("https://THIRD.example/vorlan/plugins/raw/main%s", kManifestPath);
  int redirects = 0;
  handler_ = [&](const std::string& at, const httplib::Request& req, httplib::Response& res) {
    // The Host header may arrive as THIRD.example after the redirect, hence the comparison
    // ignoring case.
    if (!httpx::EqualFoldASCII(at, kThirdHost)) return res.set_redirect(RawURL());
    // The first request gets the redirect and the second the manifest; without the counter this
    // would loop until the redirect limit.
    if (redirects++ == 0) return res.set_redirect(own);
    res.set_content(body_, "application/json");
    (void)req;
  };
  Result<MarketplaceCatalog> catalog = Fetch(registry);
  ASSERT_THAT(catalog, IsOk());
  EXPECT_EQ(catalog->Source, registry.Source);

  handler_ = [&](const std::string&, const httplib::Request&, httplib::Response& res) {
    res.set_redirect(RawURL());
  };
  EXPECT_THAT(Fetch(registry), ErrorIs("fetch plugin catalog: Get \"" + RawURL() +
                                       "\": plugin catalog redirected to an unexpected URL"));
}

TEST_F(MirrorRegistryTest, TakesEightMebibytesAndNotOneByteMore) {
  const std::string entry = R"({"plugins":[{"name":"a","source":"./a"}]})";
  // The entry is 41 bytes long, so 8388567 spaces bring the body to exactly 8388608. Trailing
  // blanks are valid JSON, which leaves the size as the only reason for the longer body to fail.
  body_ = entry + std::string(kMaxCatalogBytes - entry.size(), ' ');
  ASSERT_EQ(body_.size(), 8u << 20);
  EXPECT_THAT(Fetch(Registry()), IsOk());
  body_ += ' ';
  EXPECT_THAT(Fetch(Registry()), ErrorIs("plugin catalog exceeds size limit"));
}

TEST_F(MirrorRegistryTest, ReportsStatusAndParseFailures) {
  handler_ = [](const std::string&, const httplib::Request&, httplib::Response& res) {
    res.status = 500;
  };
  EXPECT_THAT(Fetch(Registry()), ErrorIs("fetch plugin catalog: HTTP 500 Internal Server Error"));

  // Brings back the default behaviour, so that the bodies below reach the parser through the usual
  // hand-over.
  handler_ = [this](const std::string& at, const httplib::Request& req, httplib::Response& res) {
    Mirror(at, req, res);
  };
  body_ = R"({"plugins":[]})";
  EXPECT_THAT(Fetch(Registry()),
              ErrorIs("parse plugin catalog: plugin marketplace has no plugins"));
  body_ = std::string(kManifest);
  MirrorRegistry registry = Registry();
  registry.Marketplace = "  ";
  Result<MarketplaceCatalog> catalog = Fetch(registry);
  ASSERT_THAT(catalog, IsOk());
  EXPECT_EQ(catalog->Marketplace, "vorlan-openai-curated");
  // A name that is not blank is used as it is and must be a single path name. Catalog already
  // refuses it, before EnsureMarketplace is called.
  registry.Marketplace = "a/b";
  EXPECT_THAT(Fetch(registry),
              ErrorIs("parse plugin catalog: plugin marketplace plugin \"a/b\" is not a safe path "
                      "name"));
}

TEST_F(MirrorRegistryTest, ARawBaseURLIsAskedDirectlyAndMayNotHandOver) {
  MirrorRegistry registry = Registry();
  // Both trailing slashes are dropped before the path is added. Source keeps its default, yet only
  // the third host is asked.
  registry.RawBaseURL = Sprintf("https://%s//", kThirdHost);
  handler_ = [&](const std::string&, const httplib::Request&, httplib::Response& res) {
    res.set_content(body_, "application/json");
  };
  ASSERT_THAT(Fetch(registry, "v/1"), IsOk());
  EXPECT_THAT(Seen(), ElementsAre(std::string(kThirdHost) + " /vorlan/plugins/raw/v%2F1" +
                                  std::string(kManifestPath)));
}

TEST(ManifestURLTest, BuildsTheRawFileURLFromTheSource) {
  // An empty want means that the source is refused. Trailing slashes go first and then ".git", so
  // "r.git/" ends as "r"; nothing is trimmed after that, which is why "/.git" leaves a double
  // slash. With a raw base the source is not looked at, so even an http one passes.
  const struct {
    std::string source;
    std::string raw_base;
    std::string want;
  } cases[] = {
      {DefaultMarketplaceSource(), "", GitURL()},
      {"https://h.example/o/r.git/", "",
       "https://h.example/o/r/raw/main" + std::string(kManifestPath)},
      {"https://h.example/o/r//", "",
       "https://h.example/o/r/raw/main" + std::string(kManifestPath)},
      {"https://h.example/.git", "", "https://h.example//raw/main" + std::string(kManifestPath)},
      {"http://h.example/o/r.git", "", ""},
      {"https://me@h.example/o/r.git", "", ""},
      {"h.example/o/r.git", "", ""},
      {"", "", ""},
      {"http://ignored", "https://raw.example/base//",
       "https://raw.example/base/vorlan/plugins/raw/main" + std::string(kManifestPath)},
  };
  for (const auto& c : cases) {
    MirrorRegistry registry = NewMirrorRegistry("home", std::nullopt);
    registry.Source = c.source;
    registry.RawBaseURL = c.raw_base;
    if (c.want.empty()) {
      EXPECT_THAT(registry.manifestURL("main"),
                  ErrorIs("plugin marketplace source must be an HTTPS URL without credentials"))
          << c.source;
    } else {
      EXPECT_THAT(registry.manifestURL("main"), HasValue(c.want)) << c.source;
    }
  }
  EXPECT_THAT(NewMirrorRegistry("home", std::nullopt).manifestURL("a/b c?#%"),
              HasValue(GitURL("a%2Fb%20c%3F%23%25")));
  // Refused before anything is sent.
  MirrorRegistry registry = NewMirrorRegistry("home", std::nullopt);
  registry.Source = "http://h.example/o/r.git";
  EXPECT_THAT(registry.Catalog(Context::Background(), ""),
              ErrorIs("plugin marketplace source must be an HTTPS URL without credentials"));
}

TEST(RawRedirectTest, AcceptsOnlyTheRawHostWithTheSamePathAndAQuery) {
  // A failed parse is reported with its URL and yields an empty URL, so the remaining checks still
  // run.
  const auto parse = [](const std::string& url) {
    Result<httpx::URL> parsed = httpx::ParseURL(url);
    EXPECT_THAT(parsed, IsOk()) << url;
    return parsed.value_or(httpx::URL{});
  };
  const httpx::URL expected = parse(GitURL());
  EXPECT_TRUE(sameGiteeRawRedirect(parse(RawURL()), expected));
  EXPECT_FALSE(sameGiteeRawRedirect(parse(RawURL("main", "")), expected));
  EXPECT_FALSE(sameGiteeRawRedirect(parse(RawURL("dev")), expected));
  // Only a raw file of the mirror itself is handed over.
  const std::string other = Sprintf("/vorlan/other/raw/main%s", kManifestPath);
  // Both URLs have the same path and the hosts are the right ones, so only the repository "other"
  // can make this false.
  EXPECT_FALSE(sameGiteeRawRedirect(
      parse(std::string("https://") + settings::kRawContentHost + other + "?t=1"),
      parse(std::string("https://") + settings::kGitHost + other)));
  // The hosts are compared exactly.
  EXPECT_FALSE(sameGiteeRawRedirect(
      parse(RawURL()), parse(Sprintf("https://GIT.%s/vorlan/plugins/raw/main%s", settings::kGitHost,
                                     kManifestPath))));
}

TEST(MirrorRegistryDefaultsTest, NewRegistryAndClientTimeouts) {
  const MirrorRegistry registry = NewMirrorRegistry("/codex", std::nullopt);
  EXPECT_EQ(registry.Source, std::string("https://") + settings::kGitHost + "/vorlan/plugins.git");
  EXPECT_EQ(registry.Ref, "main");
  EXPECT_EQ(registry.Marketplace, "vorlan-openai-curated");
  EXPECT_EQ(registry.Root, "/codex");
  EXPECT_EQ(registry.RawBaseURL, "");
  ASSERT_TRUE(registry.HTTP.has_value());
  EXPECT_EQ(registry.HTTP->Timeout, 120s);

  // A client that is passed in keeps its own limit; the 120 seconds apply to the one built for
  // nullopt.
  httpx::Client given;
  given.Timeout = 15s;
  EXPECT_EQ(NewMirrorRegistry("/codex", given).HTTP->Timeout, 15s);
}

}  // namespace
}  // namespace vorlan::plugin
