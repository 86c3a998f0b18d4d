#include "selfupdate/client.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/format.h"
#include "crypto/ed25519_signing.h"
#include "os/host.h"
#include "os/testing/faulty_file_system.h"
#include "selfupdate/release/keys.h"
#include "selfupdate/testing/releases.h"
#include "tests/support/cost_report.h"
#include "tests/support/https_server.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"
#include "vorlan/build_settings.h"

namespace vorlan::selfupdate {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::vorlan::selfupdate::test_support::HostArtifactName;
using ::vorlan::selfupdate::test_support::ManifestFor;
using ::vorlan::selfupdate::test_support::RecordingReplacer;
using ::vorlan::selfupdate::test_support::Sha256Hex;
using ::vorlan::test_support::ErrorIs;
using ::vorlan::test_support::HasValue;
using ::vorlan::test_support::HttpsServer;
using ::vorlan::test_support::IsOk;
using ::vorlan::test_support::ListDir;
using ::vorlan::test_support::TempDir;
using namespace std::chrono_literals;

// The same setting the client builds its URLs from, so expected URLs and messages follow it.
const std::string kOrigin = settings::kReleaseOrigin;

class UpdateClientTest : public ::testing::Test {
 protected:
  // The steps build on each other: the host is needed for the certificate, the key for the
  // signature route, and the server starts once all its routes are in place.
  void SetUp() override {
    Result<httpx::URL> origin = httpx::ParseURL(kOrigin);
    ASSERT_THAT(origin, IsOk());
    host_ = origin->Host;
    // Issued for the release host, since the client asks for that name even though it connects to
    // the loopback address.
    Result<vorlan::test_support::TestCertificates> certificates =
        vorlan::test_support::MakeTestCertificates(dir_.path(), {host_});
    ASSERT_THAT(certificates, IsOk());
    certificates_ = *certificates;
    Result<std::string> key = crypto::GenerateEd25519PrivateKey();
    ASSERT_THAT(key, IsOk());
    private_key_ = *key;
    Result<std::string> public_key = crypto::Ed25519PublicKey(private_key_);
    ASSERT_THAT(public_key, IsOk());
    public_key_ = *public_key;

    ASSERT_EQ(::mkdir(dir_.Join("bin").c_str(), 0755), 0);
    executable_ = dir_.Join("bin/vorlan");
    vorlan::test_support::WriteFile(executable_, "old executable", 0755);
    artifact_ = std::string(300000, 'n') + "new executable";
    // Kept apart from artifact_, which the manifest's size and digest come from, so a test can
    // serve other bytes than the manifest declares.
    served_artifact_ = artifact_;
    manifest_ = ManifestFor("v0.3.0", artifact_);

    server_ = std::make_unique<HttpsServer>(certificates_);
    // Runs before the routes below, so requests answered with a redirect or an error status are
    // recorded as well. The path fields are empty by default and match no request, as a request
    // path starts with a slash.
    server_->Routes().set_pre_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) {
          // Handlers run on the server's threads while the test reads targets_ on its own.
          std::lock_guard lock(mutex_);
          targets_.push_back(req.target);
          if (req.path == redirected_path_) {
            // Names no query, which is why the errors expected for this redirect end in a bare
            // /elsewhere.
            res.set_redirect("/elsewhere", 302);
            return httplib::Server::HandlerResponse::Handled;
          }
          if (req.path == looped_path_) {
            // req.target includes the query, so each hop asks for exactly the URL that was just
            // requested.
            res.set_redirect(kOrigin + req.target, 302);
            return httplib::Server::HandlerResponse::Handled;
          }
          if (auto status = statuses_.find(req.path); status != statuses_.end()) {
            res.status = status->second;
            return httplib::Server::HandlerResponse::Handled;
          }
          return httplib::Server::HandlerResponse::Unhandled;
        });
    server_->Routes().Get("/releases/latest.json",
                          [this](const httplib::Request&, httplib::Response& res) {
                            res.set_content(manifest_, "application/json");
                          });
    server_->Routes().Get(
        "/releases/latest.json.sig", [this](const httplib::Request&, httplib::Response& res) {
          // Signed on request rather than in SetUp, so a test that changes manifest_ gets a
          // matching signature without further work.
          const std::string signature = signature_ ? *signature_ : Sign(manifest_);
          res.set_content(signature, "application/octet-stream");
        });
    server_->Routes().Get("/downloads/" + HostArtifactName(),
                          [this](const httplib::Request&, httplib::Response& res) {
                            res.set_content(served_artifact_, "application/octet-stream");
                          });
    ASSERT_THAT(server_->Start(), IsOk());
  }

  // A failure to sign is served as an empty signature body.
  std::string Sign(std::string_view payload) const {
    Result<std::string> signature = crypto::SignEd25519(private_key_, payload);
    return signature ? *signature : "";
  }

  Client NewLoopbackClient(std::shared_ptr<const Replacer> replacer) const {
    httpx::Client http;
    // Makes the client accept the certificate authority that SetUp created.
    http.Transport.ExtraCAFiles = {certificates_.CAFile};
    // Redirects just the connection: the URL, the Host and the name checked in the certificate
    // stay those of the release server.
    http.Transport.ConnectTo = {Sprintf("%s:443:127.0.0.1:%d", host_, server_->Port())};
    Client client = NewClient(http, std::move(replacer),
                              [path = executable_]() -> Result<std::string> { return path; });
    // Replaces the built-in key that NewClient has set, so it has to come after that call.
    client.PublicKey = public_key_;
    return client;
  }

  // Builds a new client for each call but shares replacer_, out_ and err_, so recorded requests
  // add up over several updates in one test.
  Result<SelfUpdateResult> Update(std::string_view current = "dev") {
    return NewLoopbackClient(replacer_).Update(Context::Background(), current, out_, err_);
  }

  // Returns a copy made under the lock, so the caller can go through it while the server is still
  // running.
  std::vector<std::string> Targets() {
    std::lock_guard lock(mutex_);
    return targets_;
  }

  // The version goes in unescaped, which holds for versions like v0.3.0 that contain nothing to
  // escape.
  std::string ArtifactTarget(std::string_view version = "v0.3.0") const {
    return "/downloads/" + HostArtifactName() + "?version=" + std::string(version);
  }

  TempDir dir_;
  std::string host_;
  vorlan::test_support::TestCertificates certificates_;
  std::string private_key_;
  std::string public_key_;
  std::string executable_;
  std::string artifact_;
  std::string served_artifact_;
  std::string manifest_;
  std::optional<std::string> signature_;  // the signature of manifest_ unless set
  std::string redirected_path_;
  std::string looped_path_;              // redirected to its own URL
  std::map<std::string, int> statuses_;  // by path
  std::unique_ptr<HttpsServer> server_;
  std::shared_ptr<RecordingReplacer> replacer_ = std::make_shared<RecordingReplacer>();
  StringWriter out_;
  StringWriter err_;
  std::mutex mutex_;
  std::vector<std::string> targets_;
};

TEST_F(UpdateClientTest, SchedulesTheVerifiedDownloadBesideTheExecutable) {
  Result<SelfUpdateResult> result = Update("dev");
  ASSERT_THAT(result, IsOk());
  EXPECT_EQ(result->Status, kStatusScheduled);
  EXPECT_EQ(result->CurrentVersion, "dev");
  EXPECT_EQ(result->TargetVersion, "v0.3.0");
  // The first two queries carry the running version, the artifact's carries the version from the
  // manifest.
  EXPECT_THAT(Targets(), ElementsAre("/releases/latest.json?version=dev",
                                     "/releases/latest.json.sig?version=dev", ArtifactTarget()));

  // The staged file stays for the helper, with the new bytes, owner-only.
  ASSERT_THAT(result->Path, StartsWith(dir_.Join("bin/.vorlan-update-")));
  EXPECT_EQ(vorlan::test_support::ReadFile(result->Path), artifact_);
  EXPECT_EQ(vorlan::test_support::FileMode(result->Path), 0600u);
  // The client itself leaves the old executable as it was; swapping it is the replacer's part.
  EXPECT_EQ(vorlan::test_support::ReadFile(executable_), "old executable");

  ReplacementRequest expected;
  expected.TargetPath = executable_;
  expected.StagedPath = result->Path;
  // Spelled out instead of using kDefaultRetryDuration, so that a change of that constant shows up
  // here.
  expected.RetryDuration = 15s;
  EXPECT_THAT(replacer_->Requests, ElementsAre(expected));
  // Captured during the hand-off, so the file was already complete when the replacer got it.
  EXPECT_EQ(replacer_->StagedContent, artifact_);
  // The client writes nothing to this writer itself; the line shows that the writer was passed on
  // to the replacer.
  EXPECT_EQ(out_.str(), "helper started\n");
}

// A killed run's download can be as large as an artifact: the next one
// takes it away first, and leaves one that may still be in use.
TEST_F(UpdateClientTest, ADownloadTakesTheDownloadsOfKilledRunsAway) {
  const std::string killed = dir_.Join("bin/.vorlan-update-Killed");
  const std::string recent = dir_.Join("bin/.vorlan-update-Recent");
  vorlan::test_support::WriteFile(killed, "half an artifact");
  // Age decides what counts as abandoned: this file looks an hour old, while the other one keeps
  // the time of its creation just now.
  vorlan::test_support::SetModified(killed, Now().Instant - std::chrono::hours(1));
  vorlan::test_support::WriteFile(recent, "another download");
  Result<SelfUpdateResult> result = Update("dev");
  ASSERT_THAT(result, IsOk());
  EXPECT_FALSE(vorlan::test_support::PathExists(killed));
  EXPECT_TRUE(vorlan::test_support::PathExists(recent));
}

// The last case holds all six escaped characters in one version, and a slash that stays as it is.
TEST_F(UpdateClientTest, TheRunningVersionIsSentEscaped) {
  const struct {
    std::string current;
    std::string query;
  } cases[] = {
      {"dev", "dev"},
      {"v1.0.0-rc.1+b.7", "v1.0.0-rc.1%2Bb.7"},
      {"v1 &=?%+/x", "v1%20%26%3D%3F%25%2B/x"},
  };
  for (const auto& c : cases) {
    {
      // Without clearing, Targets()[0] would still be the first request of the first case.
      std::lock_guard lock(mutex_);
      targets_.clear();
    }
    // The outcome does not matter: the manifest request goes out before the running version is
    // judged.
    std::ignore = Update(c.current);
    ASSERT_THAT(Targets(), ::testing::Not(IsEmpty())) << c.current;
    EXPECT_EQ(Targets()[0], "/releases/latest.json?version=" + c.query) << c.current;
  }
}

TEST(UrlQueryEscapeTest, EscapesOnlyWhatEndsOrChangesAQueryValue) {
  // The leading % must come out as %25 once, and the % signs added for the other characters must
  // stay single.
  EXPECT_EQ(urlQueryEscape("% ?&=+"), "%25%20%3F%26%3D%2B");
  // The two bytes of the accented letter pass through unchanged, one at a time.
  EXPECT_EQ(urlQueryEscape("v1.2.3#x/y\xc3\xa9-_~"), "v1.2.3#x/y\xc3\xa9-_~");
  EXPECT_EQ(urlQueryEscape(""), "");
}

TEST_F(UpdateClientTest, AReleaseThatIsNotNewerLeavesEverythingAlone) {
  // An equal version, one that differs just in build metadata, a newer one, and a pre-release of a
  // later major version, which still ranks above v0.3.0.
  for (const std::string current : {"v0.3.0", "v0.3.0+local.1", "v0.4.0", "v1.0.0-rc.1"}) {
    Result<SelfUpdateResult> result = Update(current);
    EXPECT_THAT(result, HasValue(SelfUpdateResult{"current", current, "v0.3.0", ""})) << current;
  }
  // No request under /downloads/ means that the update ended before the artifact was fetched.
  for (const std::string& target : Targets()) EXPECT_THAT(target, StartsWith("/releases/"));
  EXPECT_THAT(ListDir(dir_.Join("bin")), ElementsAre("vorlan"));
  EXPECT_THAT(replacer_->Requests, IsEmpty());
}

TEST_F(UpdateClientTest, AnOlderOrUnknownRunningVersionDownloads) {
  // The first two rank below v0.3.0, as a pre-release comes before its release. The other two are
  // no release versions, v01.2.3 because of its leading zero, and count as older.
  for (const std::string current : {"v0.2.9", "v0.3.0-rc.2", "0123abcd", "v01.2.3"}) {
    Result<SelfUpdateResult> result = Update(current);
    ASSERT_THAT(result, IsOk()) << current;
    EXPECT_EQ(result->Status, kStatusScheduled) << current;
  }
  // The replacer is shared by the four updates, and the executable stays the old one, so each of
  // them is scheduled.
  EXPECT_EQ(replacer_->Requests.size(), 4u);
}

TEST_F(UpdateClientTest, TheBodyCapsAreExact) {
  // White space may follow the manifest, so a padded one is still valid.
  manifest_ = ManifestFor("v0.3.0", artifact_);
  // Pads the body to exactly 1048576 bytes; the signature route signs the padded text, so it still
  // verifies.
  manifest_.append(kMaxManifestBytes - manifest_.size(), ' ');
  EXPECT_THAT(Update(), IsOk());

  // One byte more, 1048577, is refused while fetching, before the signature is requested.
  manifest_ += ' ';
  EXPECT_THAT(Update(), ErrorIs("fetch release manifest: release response exceeds size limit"));

  manifest_ = ManifestFor("v0.3.0", artifact_);
  // At exactly 16384 bytes the body is read and fails as a signature; the different error for
  // 16385 bytes shows that the cap, not the content, stopped that one.
  signature_ = std::string(kMaxSignatureBytes, 's');
  EXPECT_THAT(Update(), ErrorIs("invalid manifest signature"));
  signature_->push_back('s');
  EXPECT_THAT(Update(), ErrorIs("fetch release signature: release response exceeds size limit"));
}

TEST_F(UpdateClientTest, TheManifestMustBeSignedWithTheClientsKey) {
  Result<std::string> other_key = crypto::GenerateEd25519PrivateKey();
  ASSERT_THAT(other_key, IsOk());
  // A well-formed signature over the right manifest, so the key is the only thing wrong with it.
  Result<std::string> foreign = crypto::SignEd25519(*other_key, manifest_);
  ASSERT_THAT(foreign, IsOk());
  signature_ = *foreign;
  EXPECT_THAT(Update(), ErrorIs("invalid manifest signature"));

  // Signed, but not a manifest: the parser's own message.
  signature_.reset();
  manifest_ = "{}";
  EXPECT_THAT(Update(), ErrorIs("unsupported manifest schema version 0"));
  EXPECT_THAT(replacer_->Requests, IsEmpty());
}

TEST_F(UpdateClientTest, ARunningVersionThatMayNotUpdateStopsBeforeTheDownload) {
  EXPECT_THAT(Update("V1.2.3"),
              ErrorIs("current vorlan version is invalid; install a signed release before "
                      "updating"));
  // The manifest and its signature were fetched, the artifact was not.
  EXPECT_EQ(Targets().size(), 2u);
}

TEST_F(UpdateClientTest, EveryRedirectIsRefused) {
  const std::string refused = "\": redirect is not allowed";
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {"/releases/latest.json",
       "fetch release manifest: Get \"" + kOrigin + "/elsewhere" + refused},
      {"/releases/latest.json.sig",
       "fetch release signature: Get \"" + kOrigin + "/elsewhere" + refused},
      {"/downloads/" + HostArtifactName(),
       "download release: Get \"" + kOrigin + "/elsewhere" + refused},
  };
  // One path is redirected at a time, so the steps before it succeed and the message prefix tells
  // which exchange was refused.
  for (const auto& c : cases) {
    redirected_path_ = c.path;
    EXPECT_THAT(Update(), ErrorIs(c.message));
  }
  // In the last case the staged file already existed when the download was refused, so this also
  // shows its removal.
  EXPECT_THAT(ListDir(dir_.Join("bin")), ElementsAre("vorlan"));
}

// A redirect to the requested URL itself passes the exact-URL rule, so the limit on the number of
// hops is what ends the loop.
TEST_F(UpdateClientTest, ARedirectBackToTheSameURLStopsAfterTen) {
  const std::string stopped = "\": stopped after 10 redirects";
  const struct {
    std::string path;
    std::string target;
    std::string message;
  } cases[] = {
      {"/releases/latest.json", "/releases/latest.json?version=dev",
       "fetch release manifest: Get \"" + kOrigin + "/releases/latest.json?version=dev" + stopped},
      {"/releases/latest.json.sig", "/releases/latest.json.sig?version=dev",
       "fetch release signature: Get \"" + kOrigin + "/releases/latest.json.sig?version=dev" +
           stopped},
      {"/downloads/" + HostArtifactName(), ArtifactTarget(),
       "download release: Get \"" + kOrigin + ArtifactTarget() + stopped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    looped_path_ = c.path;
    {
      std::lock_guard lock(mutex_);
      targets_.clear();
    }
    const vorlan::test_support::CostReport cost("release_loop" + c.path);
    EXPECT_THAT(Update(), ErrorIs(c.message));
    const std::vector<std::string> targets = Targets();
    // Counts the earlier exchanges too: 10 requests for the manifest loop, 11 for the signature
    // loop and 12 for the artifact loop.
    cost.Record(targets.size());
    // The ten include the first request, so the tenth redirect is not followed.
    EXPECT_EQ(std::count(targets.begin(), targets.end(), c.target), 10);
  }
  EXPECT_THAT(ListDir(dir_.Join("bin")), ElementsAre("vorlan"));
}

TEST_F(UpdateClientTest, AFailedStatusNamesItsCode) {
  const struct {
    std::string path;
    int status;
    std::string message;
  } cases[] = {
      {"/releases/latest.json", 404, "fetch release manifest: release server returned HTTP 404"},
      {"/releases/latest.json.sig", 500,
       "fetch release signature: release server returned HTTP 500"},
      {"/downloads/" + HostArtifactName(), 403, "download server returned HTTP 403"},
  };
  for (const auto& c : cases) {
    // Assigning the whole map drops the status of the previous case, which would otherwise stop
    // the update earlier.
    statuses_ = {{c.path, c.status}};
    EXPECT_THAT(Update(), ErrorIs(c.message));
  }
  EXPECT_THAT(ListDir(dir_.Join("bin")), ElementsAre("vorlan"));
}

TEST_F(UpdateClientTest, AnArtifactOfTheWrongSizeOrDigestIsDeleted) {
  // Keeps the length and changes the last byte, so the size check passes and the digest has to
  // catch it.
  std::string altered = artifact_;
  altered.back() = '!';
  const std::string size = std::to_string(artifact_.size());
  const struct {
    std::string served;
    std::string message;
  } cases[] = {
      {artifact_.substr(0, artifact_.size() - 1),
       "download size mismatch: got " + std::to_string(artifact_.size() - 1) + ", want " + size},
      {artifact_ + "x", "download size exceeds declared size " + size},
      {altered,
       "download sha256 mismatch: got " + Sha256Hex(altered) + ", want " + Sha256Hex(artifact_)},
  };
  // With 300014 bytes declared, the first case serves 300013 and the second 300015. The second
  // message gives no received size, unlike the first.
  for (const auto& c : cases) {
    served_artifact_ = c.served;
    EXPECT_THAT(Update(), ErrorIs(c.message));
    // Checked after each case, so a leftover cannot be hidden by the cleanup of a later update.
    EXPECT_THAT(ListDir(dir_.Join("bin")), ElementsAre("vorlan"));
  }
  EXPECT_THAT(replacer_->Requests, IsEmpty());
}

TEST_F(UpdateClientTest, AnExecutableReachedThroughALinkIsReplacedWhereItLies) {
  ASSERT_EQ(::mkdir(dir_.Join("real").c_str(), 0755), 0);
  vorlan::test_support::WriteFile(dir_.Join("real/vorlan-0.2.0"), "old executable", 0755);
  ASSERT_EQ(::unlink(executable_.c_str()), 0);
  // The relative target is read from the directory of the link, bin, and not from the working
  // directory.
  ASSERT_EQ(::symlink("../real/vorlan-0.2.0", executable_.c_str()), 0);
  // The temporary directory may itself lie behind a link, and the client reports resolved paths,
  // so the expected path is resolved as well.
  Result<std::string> real_dir = os::HostFileSystem().ResolveLinks(dir_.Join("real"));
  ASSERT_THAT(real_dir, IsOk());

  Result<SelfUpdateResult> result = Update();
  ASSERT_THAT(result, IsOk());
  EXPECT_THAT(result->Path, StartsWith(*real_dir + "/.vorlan-update-"));
  ASSERT_EQ(replacer_->Requests.size(), 1u);
  EXPECT_EQ(replacer_->Requests[0].TargetPath, *real_dir + "/vorlan-0.2.0");
  // Just the link is left in bin: the staged file went beside the real executable.
  EXPECT_THAT(ListDir(dir_.Join("bin")), ElementsAre("vorlan"));
}

TEST_F(UpdateClientTest, TheExecutableMustBeFoundAndBeAFile) {
  ASSERT_EQ(::unlink(executable_.c_str()), 0);
  // From bin, ".." is the temporary directory itself, so the link resolves to something that
  // exists but is no regular file.
  ASSERT_EQ(::symlink("..", executable_.c_str()), 0);
  EXPECT_THAT(Update(),
              ErrorIs("resolve current executable: executable symlink target is not a regular "
                      "file"));

  Client lost = NewLoopbackClient(replacer_);
  // Replaces the lookup to show that its error is passed on behind the client's own prefix.
  lost.ExecutablePath = []() -> Result<std::string> { return Error("no /proc"); };
  EXPECT_THAT(lost.Update(Context::Background(), "dev", out_, err_),
              ErrorIs("locate current executable: no /proc"));
}

TEST_F(UpdateClientTest, WithoutAReplacerTheDownloadIsDeletedAgain) {
  EXPECT_THAT(NewLoopbackClient(nullptr).Update(Context::Background(), "dev", out_, err_),
              ErrorIs("self-update replacement is unavailable"));
  // The last request is for the artifact, so the absent replacer is noticed after the download,
  // and the finished file has to be removed again.
  EXPECT_EQ(Targets().back(), ArtifactTarget());
  EXPECT_THAT(ListDir(dir_.Join("bin")), ElementsAre("vorlan"));
}

TEST_F(UpdateClientTest, AFailedHandOffDeletesTheDownload) {
  replacer_->Answer = Error("start replacement helper: exec format error");
  EXPECT_THAT(Update(),
              ErrorIs("schedule replacement: start replacement helper: exec format error"));
  // The replacer saw the complete download before it failed; the scoped removal was not released,
  // so the file goes.
  EXPECT_EQ(replacer_->StagedContent, artifact_);
  EXPECT_THAT(ListDir(dir_.Join("bin")), ElementsAre("vorlan"));
}

TEST_F(UpdateClientTest, AFailingStagedFileIsReportedAndDeleted) {
  // Names made by CreateTemp end in a part that differs on each run, so the messages are compared
  // by their beginning.
  const std::string staged = dir_.Join("bin/.vorlan-update-");
  const struct {
    os::test_support::Op op;
    std::string message;
  } cases[] = {
      {os::test_support::Op::kCreateTemp,
       "create staged download: open " + staged + "*: input/output error"},
      {os::test_support::Op::kChmod, "set staged download permissions: chmod " + staged},
      {os::test_support::Op::kWrite, "download release: write " + staged},
      {os::test_support::Op::kSync, "flush staged download: sync " + staged},
      {os::test_support::Op::kClose, "close staged download: close " + staged},
  };
  for (const auto& c : cases) {
    // A new file system for each case keeps the fault of one case out of the next.
    os::test_support::FaultyFileSystem files;
    files.Fail(c.op, 0, ".vorlan-update-");
    Client client = NewLoopbackClient(replacer_);
    client.Files = &files;
    Result<SelfUpdateResult> result = client.Update(Context::Background(), "dev", out_, err_);
    ASSERT_FALSE(result.has_value());
    // The write fault carries the download's prefix because the writing happens inside download;
    // the others carry the prefix of their own step in Update.
    EXPECT_THAT(result.error().Message(), StartsWith(c.message));
    EXPECT_THAT(ListDir(dir_.Join("bin")), ElementsAre("vorlan"));
  }
  // All five faults strike before the hand-off, so the replacer is not called in any case.
  EXPECT_THAT(replacer_->Requests, IsEmpty());
}

TEST(SameReleaseEndpointTest, OnlyTheRequestedURLOfTheReleaseHost) {
  Result<httpx::URL> origin = httpx::ParseURL(kOrigin);
  ASSERT_THAT(origin, IsOk());
  const std::string host = origin->Host;
  Result<httpx::URL> expected = httpx::ParseURL(kOrigin + "/releases/latest.json?version=dev");
  ASSERT_THAT(expected, IsOk());
  std::string upper_host = host;
  // toupper is undefined for negative values, hence the cast to unsigned char.
  for (char& c : upper_host) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The refused cases differ from the expected URL in one part each. Port 443 is refused although
  // it is the default for https, and letter case counts in the path and query but not in the host.
  const struct {
    std::string actual;
    bool same;
  } cases[] = {
      {"https://" + host + "/releases/latest.json?version=dev", true},
      {"https://" + upper_host + "/releases/latest.json?version=dev", true},
      {"http://" + host + "/releases/latest.json?version=dev", false},
      {"https://" + host + ":443/releases/latest.json?version=dev", false},
      {"https://user@" + host + "/releases/latest.json?version=dev", false},
      {"https://" + host + "/releases/latest.json?version=dev#top", false},
      {"https://" + host + "/releases/Latest.json?version=dev", false},
      {"https://" + host + "/releases/latest.json?version=Dev", false},
      {"https://" + host + "/releases/latest.json", false},
      {"https://other.example/releases/latest.json?version=dev", false},
  };
  for (const auto& c : cases) {
    Result<httpx::URL> actual = httpx::ParseURL(c.actual);
    // Each URL must parse, so that a false answer comes from the comparison and not from a
    // malformed case.
    ASSERT_THAT(actual, IsOk()) << c.actual;
    EXPECT_EQ(sameReleaseEndpoint(*actual, *expected), c.same) << c.actual;
  }
}

// Without a client the limit is the five minutes of kReleaseTimeout; a client that is passed in
// keeps its 30 seconds.
TEST(NewUpdateClientTest, TrustsTheBuiltInKeyAndFallsBackToItsOwnTimeLimit) {
  const Client fallback = NewClient(std::nullopt, nullptr, hostExecutablePath);
  EXPECT_EQ(fallback.HTTPClient->Timeout, 5min);
  EXPECT_EQ(fallback.PublicKey, manifestPublicKey());
  httpx::Client given;
  given.Timeout = 30s;
  EXPECT_EQ(NewClient(given, nullptr, hostExecutablePath).HTTPClient->Timeout, 30s);
}

}  // namespace
}  // namespace vorlan::selfupdate
