/*
 * Tests the option parser and the state files directly, and the Git and release services through
 * the program's own clients. The two service fixtures share a pattern: SetUp makes certificates
 * for the real host names, and a helper starts a fresh HTTPS server in the wanted failure mode,
 * then points a client at it through ExtraCAFiles and ConnectTo. URLs therefore keep their real
 * hosts while the connections stay on 127.0.0.1. The failure tests compare whole error messages,
 * so rewording one in a client breaks them.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "base/format.h"
#include "crypto/ed25519_signing.h"
#include "plugin/mirror_registry.h"
#include "selfupdate/client.h"
#include "selfupdate/testing/releases.h"
#include "tests/support/https_server.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"
#include "tools/sandbox/git_service.h"
#include "tools/sandbox/release_service.h"
#include "tools/sandbox/sandbox_options.h"
#include "tools/sandbox/sandbox_state.h"
#include "vorlan/build_settings.h"

namespace vorlan::sandbox {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using vorlan::test_support::ErrorIs;

// Taking a vector lets tests pass a braced list, which a span parameter would not accept here. The
// vector lives until the parser returns, and the options hold their own strings.
Result<SandboxOptions> Parse(std::vector<std::string> args) { return ParseSandboxArgs(args); }

TEST(SandboxOptionsTest, ReadsEveryFlagInBothSpellings) {
  Result<SandboxOptions> options = Parse(
      {"--state-dir", "state", "--key=sk-1", "--models", "gpt-6, ,gpt-6-mini,", "--port=8443"});
  ASSERT_TRUE(options.has_value()) << options.error().Message();
  EXPECT_EQ(options->StateDir, "state");
  EXPECT_EQ(options->Key, "sk-1");
  EXPECT_THAT(options->Models, ElementsAre("gpt-6", "gpt-6-mini"));
  EXPECT_EQ(options->Port, 8443);
}

TEST(SandboxOptionsTest, DefaultsToAFreePortAndAListTheFilterThins) {
  Result<SandboxOptions> options = Parse({"--state-dir=s", "--key=k"});
  ASSERT_TRUE(options.has_value());
  EXPECT_EQ(options->Port, 0);
  EXPECT_THAT(options->Models, ElementsAre("gpt-6", "gpt-6-mini", "gpt-5.6-codex", "sora-gpt-6"));
  // An empty list is how a catalog without models is served.
  EXPECT_THAT(Parse({"--state-dir=s", "--key=k", "--models="})->Models, ElementsAre());
}

// Each case is wrong in one way only, so the expected message does not depend on which check runs
// first. "--key=" differs from a missing --key in that the flag was seen, yet its empty value is
// refused with the same words.
TEST(SandboxOptionsTest, RefusesBadCommandLines) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--key=k"}, "--state-dir is required"},
      {{"--state-dir=s"}, "--key is required"},
      {{"--state-dir=s", "--key="}, "--key is required"},
      {{"--state-dir=s", "--key=k", "--port=70000"},
       "--port must be a number from 0 to 65535, not \"70000\""},
      {{"--state-dir=s", "--key=k", "--port", "x"},
       "--port must be a number from 0 to 65535, not \"x\""},
      {{"--state-dir=s", "--key"}, "flag needs an argument: --key"},
      {{"--state-dir=s", "--key=k", "--verbose"}, "unknown argument \"--verbose\""},
      {{"serve"}, "unknown argument \"serve\""},
  };
  for (const auto& c : cases) {
    // Prints the arguments on failure, since the cases carry no names.
    EXPECT_THAT(Parse(c.args), ErrorIs(c.message)) << ::testing::PrintToString(c.args);
  }
  // Succeeds although neither required flag is given.
  EXPECT_TRUE(Parse({"--help"})->Help);
  // The message lists the modes in a fixed order, so adding or renaming one means changing this
  // text too.
  EXPECT_THAT(Parse({"--state-dir=s", "--key=k", "--plugins-failure=sometimes"}),
              ErrorIs("--plugins-failure must be one of none, no-query, other-path, other-host, "
                      "status, oversize, invalid, not \"sometimes\""));
  EXPECT_EQ(Parse({"--state-dir=s", "--key=k"})->PluginsFailure, GitFailure::kNone);
  EXPECT_EQ(Parse({"--state-dir=s", "--key=k", "--plugins-failure", "no-query"})->PluginsFailure,
            GitFailure::kNoQuery);
}

// The two release flags are independent for the parser: the last case names a failure without a
// directory and is refused for the mode alone.
TEST(SandboxOptionsTest, ReadsTheReleaseDirectoryAndItsFailure) {
  Result<SandboxOptions> plain = Parse({"--state-dir=s", "--key=k"});
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->ReleaseDir, "");
  EXPECT_EQ(plain->ReleaseFailureMode, ReleaseFailure::kNone);

  Result<SandboxOptions> options =
      Parse({"--state-dir=s", "--key=k", "--release-dir", "rel", "--release-failure=short"});
  ASSERT_TRUE(options.has_value()) << options.error().Message();
  EXPECT_EQ(options->ReleaseDir, "rel");
  EXPECT_EQ(options->ReleaseFailureMode, ReleaseFailure::kShort);
  EXPECT_THAT(
      Parse({"--state-dir=s", "--key=k", "--release-failure=slow"}),
      ErrorIs("--release-failure must be one of none, redirect, short, long, stall, not \"slow\""));
}

TEST(SandboxStateTest, EndpointsAndConnectToEntries) {
  Result<Endpoint> builtin = EndpointOf("https://api.mirap.example");
  ASSERT_TRUE(builtin.has_value());
  EXPECT_EQ(builtin->Host, "api.mirap.example");
  EXPECT_EQ(builtin->Port, 443);
  Result<Endpoint> with_port = EndpointOf("https://relay.example:8443/");
  ASSERT_TRUE(with_port.has_value());
  EXPECT_EQ(with_port->Host, "relay.example");
  EXPECT_EQ(with_port->Port, 8443);
  EXPECT_THAT(EndpointOf("http://api.mirap.example"),
              ErrorIs("origin \"http://api.mirap.example\" is not an https origin"));
  EXPECT_EQ(ConnectTo({*builtin, *with_port}, 4000),
            "api.mirap.example:443:127.0.0.1:4000,relay.example:8443:127.0.0.1:4000");
}

// The path holds an apostrophe because sandbox.env is read by a shell. Inside single quotes it has
// to be written as '"'"': close the quote, add a double-quoted apostrophe, open the quote again.
TEST(SandboxStateTest, WritesShellExportsAndRemovesThem) {
  vorlan::test_support::TempDir dir;
  ASSERT_THAT(WriteState(dir.path(), {"/x/it's/ca.pem", "h:443:127.0.0.1:5", 5}),
              vorlan::test_support::IsOk());
  EXPECT_EQ(vorlan::test_support::ReadFile(dir.Join("port")), "5\n");
  EXPECT_THAT(vorlan::test_support::ReadFile(dir.Join("sandbox.env")),
              HasSubstr("export VORLAN_TEST_CA_FILE='/x/it'\"'\"'s/ca.pem'\n"
                        "export VORLAN_TEST_CONNECT_TO='h:443:127.0.0.1:5'\n"));
  RemoveState(dir.path());
  // An empty directory also shows that the atomic writes left no temporary files behind.
  EXPECT_THAT(vorlan::test_support::ListDir(dir.path()), ElementsAre());
}

// The program's own mirror client against the sandbox's Git host.
class GitServiceTest : public ::testing::Test {
 protected:
  // One certificate has to cover both hosts, since a fetch starts at the Git host and is
  // redirected to the raw content host, and both names lead to the same server.
  void SetUp() override {
    Result<vorlan::test_support::TestCertificates> certificates =
        vorlan::test_support::MakeTestCertificates(dir_.path(),
                                                   {settings::kGitHost, settings::kRawContentHost});
    ASSERT_TRUE(certificates.has_value()) << certificates.error().Message();
    certificates_ = *certificates;
  }

  // Routes are registered before Start, and the port is read after it, because the ConnectTo
  // entries need the port the server really got. The server is local, so each call has its own and
  // no failure mode carries over to the next.
  Result<plugin::MarketplaceCatalog> Fetch(GitFailure failure, const std::string& ref = "main") {
    vorlan::test_support::HttpsServer server(certificates_);
    RegisterGitService(server.Routes(), {DefaultMirrorManifest(), failure});
    if (Status started = server.Start(); !started) return started.error();
    httpx::Client http;
    http.Transport.ExtraCAFiles = {certificates_.CAFile};
    // Only the connection is rerouted. The client still sees the real host names, so its
    // certificate and redirect checks work on the same URLs as outside the test.
    http.Transport.ConnectTo = {
        Sprintf("%s:443:127.0.0.1:%d", settings::kGitHost, server.Port()),
        Sprintf("%s:443:127.0.0.1:%d", settings::kRawContentHost, server.Port())};
    return plugin::NewMirrorRegistry(dir_.Join("home"), http).Catalog(Context::Background(), ref);
  }

  vorlan::test_support::TempDir dir_;
  vorlan::test_support::TestCertificates certificates_;
};

TEST_F(GitServiceTest, HandsTheManifestOverToTheRawHost) {
  // The second ref contains a slash, which has to survive the request path and the redirect and
  // come back unchanged in the catalog's Ref.
  for (const std::string ref : {"main", "feature/x"}) {
    Result<plugin::MarketplaceCatalog> catalog = Fetch(GitFailure::kNone, ref);
    ASSERT_TRUE(catalog.has_value()) << catalog.error().Message();
    std::vector<std::string> ids;
    for (const plugin::Preset& preset : catalog->Presets()) ids.push_back(preset.ID);
    EXPECT_THAT(ids, ElementsAre("superpowers", "github"));
    EXPECT_EQ(catalog->Ref, ref);
  }
}

TEST_F(GitServiceTest, EachFailureIsOneTheClientRefuses) {
  const std::string raw = std::string("https://") + settings::kRawContentHost;
  const std::string path = "/vorlan/plugins/raw/main/.agents/plugins/marketplace.json";
  // Starts with the quote that closes the URL in the message, so the pieces join as raw + path +
  // refused.
  const std::string refused = "\": plugin catalog redirected to an unexpected URL";
  // The first three modes spoil the redirect: its query is missing, its path names another ref, or
  // its host is a foreign one. The last three spoil the reply itself by status, size or content.
  // The foreign host has no ConnectTo entry and needs none, as the expected error is the refusal
  // of the redirect, not a failed connection.
  const struct {
    GitFailure failure;
    std::string message;
  } cases[] = {
      {GitFailure::kNoQuery, "fetch plugin catalog: Get \"" + raw + path + refused},
      {GitFailure::kOtherPath,
       "fetch plugin catalog: Get \"" + raw +
           "/vorlan/plugins/raw/other/.agents/plugins/marketplace.json?token=sandbox" + refused},
      {GitFailure::kOtherHost,
       "fetch plugin catalog: Get \"https://mirror.invalid" + path + "?token=sandbox" + refused},
      {GitFailure::kStatus, "fetch plugin catalog: HTTP 500 Internal Server Error"},
      {GitFailure::kOversize, "plugin catalog exceeds size limit"},
      {GitFailure::kInvalid, "parse plugin catalog: invalid character \"<\" at offset 0"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(Fetch(c.failure), ErrorIs(c.message));
  }
}

// The program's own update client against the sandbox's release server,
// serving a directory laid out as vorlan-release writes it.
class ReleaseServiceTest : public ::testing::Test {
 protected:
  // Builds a complete signed release for one test: a certificate for the release host, a new key
  // pair, an artifact, the manifest describing it and the signature. The order matters, since the
  // manifest depends on the artifact and the signature on the manifest.
  void SetUp() override {
    Result<httpx::URL> origin = httpx::ParseURL(settings::kReleaseOrigin);
    ASSERT_TRUE(origin.has_value());
    // Taken from the built-in origin, so the certificate and the ConnectTo entry follow when that
    // setting changes.
    host_ = origin->Host;
    Result<vorlan::test_support::TestCertificates> certificates =
        vorlan::test_support::MakeTestCertificates(dir_.path(), {host_});
    ASSERT_TRUE(certificates.has_value()) << certificates.error().Message();
    certificates_ = *certificates;
    Result<std::string> key = crypto::GenerateEd25519PrivateKey();
    ASSERT_TRUE(key.has_value());
    Result<std::string> public_key = crypto::Ed25519PublicKey(*key);
    ASSERT_TRUE(public_key.has_value());
    public_key_ = *public_key;

    // Past one piece of the stream.
    artifact_ = std::string(200000, 'b') + "new vorlan";
    const std::string manifest = selfupdate::test_support::ManifestFor("v0.3.0", artifact_);
    // The signature covers these exact bytes, so the manifest is written below without any change.
    Result<std::string> signature = crypto::SignEd25519(*key, manifest);
    ASSERT_TRUE(signature.has_value());
    vorlan::test_support::WriteFile(dir_.Join("release/latest.json"), manifest);
    vorlan::test_support::WriteFile(dir_.Join("release/latest.json.sig"), *signature);
    vorlan::test_support::WriteFile(
        dir_.Join("release/" + selfupdate::test_support::HostArtifactName()), artifact_);
    // The installed program that the update is meant to replace, kept outside the release
    // directory so that it is not served.
    vorlan::test_support::WriteFile(dir_.Join("bin/vorlan"), "old vorlan", 0755);
  }

  // Runs one whole update against a server for `release_dir`. A server that fails to start is
  // reported as an ordinary error, which the callers' matchers then show.
  Result<selfupdate::SelfUpdateResult> Update(const std::string& release_dir,
                                              ReleaseFailure failure) {
    vorlan::test_support::HttpsServer server(certificates_);
    RegisterReleaseService(server.Routes(), {release_dir, failure});
    if (Status started = server.Start(); !started) return started.error();
    httpx::Client http;
    http.Transport.ExtraCAFiles = {certificates_.CAFile};
    http.Transport.ConnectTo = {Sprintf("%s:443:127.0.0.1:%d", host_, server.Port())};
    // The callback names the test's own file as the installed program, so the running test binary
    // is not taken for it. Capturing `this` is fine because the client is gone before the fixture
    // is.
    selfupdate::Client client = selfupdate::NewClient(
        http, replacer_, [this]() -> Result<std::string> { return dir_.Join("bin/vorlan"); });
    // The release is signed with the key made in SetUp, so the client must check against its
    // public half; this has to be set before Update.
    client.PublicKey = public_key_;
    StringWriter out;
    return client.Update(Context::Background(), "dev", out, out);
  }

  vorlan::test_support::TempDir dir_;
  std::string host_;
  vorlan::test_support::TestCertificates certificates_;
  std::string public_key_;
  std::string artifact_;
  // Shared with each client and kept by the fixture, so that tests can still inspect what was
  // staged after Update has destroyed the client.
  std::shared_ptr<selfupdate::test_support::RecordingReplacer> replacer_ =
      std::make_shared<selfupdate::test_support::RecordingReplacer>();
};

TEST_F(ReleaseServiceTest, ServesTheSignedReleaseOfTheDirectory) {
  Result<selfupdate::SelfUpdateResult> result = Update(dir_.Join("release"), ReleaseFailure::kNone);
  ASSERT_TRUE(result.has_value()) << result.error().Message();
  EXPECT_EQ(result->Status, selfupdate::kStatusScheduled);
  EXPECT_EQ(result->TargetVersion, "v0.3.0");
  // Compares all 200010 bytes (200000 fillers and the 10 of "new vorlan"), so a piece lost or
  // repeated while streaming would show.
  EXPECT_EQ(replacer_->StagedContent, artifact_);
}

// The redirect and the 404 stop the update at the manifest, the two size failures at the artifact.
// With 200010 bytes declared, kShort is expected to deliver 200009, while kLong is refused for
// going past the declared size. The directory "empty" is one that SetUp does not fill, which gives
// the 404.
TEST_F(ReleaseServiceTest, EachFailureIsOneTheClientRefuses) {
  const std::string size = std::to_string(artifact_.size());
  const struct {
    std::string dir;
    ReleaseFailure failure;
    std::string message;
  } cases[] = {
      {dir_.Join("release"), ReleaseFailure::kRedirect,
       std::string("fetch release manifest: Get \"") + settings::kReleaseOrigin +
           "/moved/releases/latest.json\": redirect is not allowed"},
      {dir_.Join("release"), ReleaseFailure::kShort,
       "download size mismatch: got " + std::to_string(artifact_.size() - 1) + ", want " + size},
      {dir_.Join("release"), ReleaseFailure::kLong, "download size exceeds declared size " + size},
      {dir_.Join("empty"), ReleaseFailure::kNone,
       "fetch release manifest: release server returned HTTP 404"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(Update(c.dir, c.failure), ErrorIs(c.message));
  }
  // Checked once after the loop, as the replacer is shared by the cases: none of them may have got
  // as far as asking for a replacement.
  EXPECT_THAT(replacer_->Requests, ::testing::IsEmpty());
}

}  // namespace
}  // namespace vorlan::sandbox
