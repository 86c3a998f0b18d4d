#include "tools/release/release_manifest.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/format.h"
#include "crypto/ed25519_signing.h"
#include "crypto/hex.h"
#include "crypto/sha256.h"
#include "os/testing/faulty_file_system.h"
#include "selfupdate/release/manifest.h"
#include "tests/support/matchers.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tools/release/release_options.h"

namespace vorlan::release {
namespace {

using test_support::ErrorIs;
using test_support::IsOk;
using test_support::ReadFile;
using test_support::WriteFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class ReleaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<std::string> key = crypto::GenerateEd25519PrivateKey();
    ASSERT_THAT(key, IsOk());
    key_ = *key;
    WriteFile(dir_.Join("key.pem"), key_, 0600);
    MakeArtifacts();
  }

  // dist/ with an executable of each platform, and nothing else.
  void MakeArtifacts() const {
    std::filesystem::remove_all(dir_.Join("dist"));
    for (const selfupdate::ExpectedArtifact& artifact : selfupdate::expectedArtifacts) {
      WriteFile(Artifact(artifact.File), "executable for " + std::string(artifact.Platform));
    }
  }

  ReleaseSpec Spec() const {
    return ReleaseSpec{
        .Version = "v0.3.0",
        .Commit = "0123abc",
        .PublishedAt = "2026-03-01T17:30:00+08:00",
        .ArtifactPaths = ArtifactPathsIn(dir_.Join("dist")),
        .PrivateKey = key_,
    };
  }

  std::string Artifact(std::string_view name) const {
    return dir_.Join("dist/" + std::string(name));
  }

  test_support::TempDir dir_;
  std::string key_;
};

std::string DigestOf(std::string_view content) {
  Result<std::string> sum = crypto::Sha256Sum(content);
  return sum ? crypto::EncodeHex(*sum) : "";
}

TEST_F(ReleaseTest, MakesTheManifestTheClientAccepts) {
  // A link is followed to the executable it names.
  const std::string linux_file = Artifact("vorlan-linux-amd64");
  std::filesystem::rename(linux_file, dir_.Join("built-linux"));
  std::filesystem::create_symlink(dir_.Join("built-linux"), linux_file);

  Result<SignedRelease> release = MakeRelease(os::HostFileSystem(), Spec());
  ASSERT_THAT(release, IsOk());

  std::string artifacts;
  for (const selfupdate::ExpectedArtifact& artifact : selfupdate::expectedArtifacts) {
    const std::string content = "executable for " + std::string(artifact.Platform);
    if (!artifacts.empty()) artifacts += ",\n";
    artifacts += Sprintf(
        "    \"%s\": {\n      \"file\": \"%s\",\n      \"sha256\": \"%s\",\n"
        "      \"size\": %d\n    }",
        artifact.Platform, artifact.File, DigestOf(content), content.size());
  }
  EXPECT_EQ(release->Manifest, "{\n  \"artifacts\": {\n" + artifacts +
                                   "\n  },\n"
                                   "  \"commit\": \"0123abc\",\n"
                                   "  \"published_at\": \"2026-03-01T17:30:00+08:00\",\n"
                                   "  \"schema_version\": 1,\n"
                                   "  \"version\": \"v0.3.0\"\n"
                                   "}\n");

  Result<std::string> public_key = crypto::Ed25519PublicKey(key_);
  ASSERT_THAT(public_key, IsOk());
  EXPECT_EQ(release->Signature.size(), 64u);
  EXPECT_THAT(selfupdate::verifyManifestWithKey(*public_key, release->Manifest, release->Signature),
              IsOk());
  EXPECT_THAT(selfupdate::ParseManifest(release->Manifest), IsOk());
  EXPECT_THAT(PublicKeyHex(key_), test_support::HasValue(crypto::EncodeHex(*public_key)));
}

TEST_F(ReleaseTest, RefusesWhatTheClientWouldRefuse) {
  const std::string linux_arm = Artifact("vorlan-linux-arm64");
  const std::string windows = Artifact("vorlan-windows-amd64.exe");
  // An EC key in PEM is a private key, but no Ed25519 one.
  constexpr std::string_view kP256 =
      "-----BEGIN PRIVATE KEY-----\n"
      "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgfOTm1VJ2QgDO0bdc\n"
      "ry6o8U5D+kUamGE4zWdVhDlCxpChRANCAAT8VbB5S+Svb6ExYZSH1fNadg9MlkvS\n"
      "WrphQyv/i2NjBzF+z5l+KDGa2DzCdc9t5SGPLEzU3xMRjeAt/Ycrj/XK\n"
      "-----END PRIVATE KEY-----\n";
  struct Case {
    std::string name;
    std::function<void(ReleaseSpec&)> change;
    std::string error;
  };
  const Case cases[] = {
      {"a version without v", [](ReleaseSpec& s) { s.Version = "0.3.0"; },
       "invalid version \"0.3.0\": version must start with v"},
      {"a version with a leading zero", [](ReleaseSpec& s) { s.Version = "v0.03.0"; },
       "invalid version \"v0.03.0\": invalid numeric version component"},
      {"no commit", [](ReleaseSpec& s) { s.Commit = ""; }, "the release commit is empty"},
      {"a time without seconds", [](ReleaseSpec& s) { s.PublishedAt = "2026-03-01T09:30Z"; },
       "invalid publication time: parsing time \"2026-03-01T09:30Z\" as "
       "\"2006-01-02T15:04:05Z07:00\": cannot parse \"Z\" as \":\""},
      {"an EC key", [&](ReleaseSpec& s) { s.PrivateKey = kP256; },
       "invalid signing key: read ed25519 private key: the key is not an Ed25519 key"},
      {"a missing executable", [&](ReleaseSpec&) { std::filesystem::remove(linux_arm); },
       Sprintf("missing artifact %q", linux_arm)},
      {"an empty executable", [&](ReleaseSpec&) { WriteFile(linux_arm, ""); },
       Sprintf("artifact %q is empty", linux_arm)},
      {"an executable over 1 GiB",
       [&](ReleaseSpec&) { std::filesystem::resize_file(windows, (1ull << 30) + 1); },
       Sprintf("artifact %q is larger than 1 GiB", windows)},
      {"a directory in place of an executable",
       [&](ReleaseSpec&) {
         std::filesystem::remove(windows);
         std::filesystem::create_directory(windows);
       },
       Sprintf("read artifact %q: target is not a regular file: %s", windows, windows)},
      {"a platform without an executable",
       [](ReleaseSpec& s) { s.ArtifactPaths.erase("darwin-arm64"); },
       "no artifact given for platform \"darwin-arm64\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeArtifacts();
    ReleaseSpec spec = Spec();
    c.change(spec);
    EXPECT_THAT(MakeRelease(os::HostFileSystem(), spec), ErrorIs(c.error));
  }
  Result<SignedRelease> garbage_key = [&] {
    ReleaseSpec spec = Spec();
    spec.PrivateKey = "not a key";
    return MakeRelease(os::HostFileSystem(), spec);
  }();
  ASSERT_FALSE(garbage_key);
  EXPECT_THAT(garbage_key.error().Message(),
              StartsWith("invalid signing key: read ed25519 private key: "));
}

TEST_F(ReleaseTest, WritesBothFilesWholeOrLeavesTheOldOnes) {
  const SignedRelease release{"{\"manifest\": 1}\n", std::string(64, '\x01')};
  const std::string out = dir_.Join("out/releases");
  ASSERT_THAT(WriteRelease(os::HostFileSystem(), out, release), IsOk());
  EXPECT_EQ(ReadFile(out + "/latest.json"), release.Manifest);
  EXPECT_EQ(ReadFile(out + "/latest.json.sig"), release.Signature);
  EXPECT_EQ(test_support::FileMode(out + "/latest.json"), 0644u);
  EXPECT_EQ(test_support::FileMode(out + "/latest.json.sig"), 0644u);

  os::test_support::FaultyFileSystem failing;
  failing.Fail(os::test_support::Op::kWrite, 1);
  const SignedRelease next{"{\"manifest\": 2}\n", std::string(64, '\x02')};
  Status failed = WriteRelease(failing, out, next);
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error().Message(), HasSubstr("no space left on device"));
  EXPECT_THAT(test_support::ListDir(out), ElementsAre("latest.json", "latest.json.sig"));
  EXPECT_EQ(ReadFile(out + "/latest.json"), release.Manifest);
}

// The tool itself, as a release owner runs it.
class ReleaseToolTest : public ReleaseTest {
 protected:
  test_support::ProcessResult Run(std::vector<std::string> args) const {
    return test_support::RunProcess(VORLAN_RELEASE_EXECUTABLE, {.Args = std::move(args)});
  }
};

TEST_F(ReleaseToolTest, PrintsThePublicKeyForTheBuildSetting) {
  const test_support::ProcessResult run =
      Run({"--print-public-key", "--key=" + dir_.Join("key.pem")});
  Result<std::string> hex = PublicKeyHex(key_);
  ASSERT_THAT(hex, IsOk());
  EXPECT_EQ(run.ExitStatus, 0) << run.Err;
  EXPECT_EQ(run.Out, *hex + "\n");
}

TEST_F(ReleaseToolTest, SignsTheReleaseIntoTheOutputDirectory) {
  const std::string out = dir_.Join("out");
  const test_support::ProcessResult run =
      Run({"--version=v0.3.0", "--commit", "0123abc", "--key=" + dir_.Join("key.pem"),
           "--artifacts=" + dir_.Join("dist"), "--out=" + out,
           "--published-at=2026-03-01T17:30:00+08:00"});
  ASSERT_EQ(run.ExitStatus, 0) << run.Err;
  EXPECT_EQ(run.Out, Sprintf("vorlan-release: v0.3.0 signed into %s/latest.json and "
                             "%s/latest.json.sig\n",
                             out, out));
  Result<SignedRelease> expected = MakeRelease(os::HostFileSystem(), Spec());
  ASSERT_THAT(expected, IsOk());
  EXPECT_EQ(ReadFile(out + "/latest.json"), expected->Manifest);
  EXPECT_EQ(ReadFile(out + "/latest.json.sig"), expected->Signature);

  // Without a time the release is published now, in UTC.
  ASSERT_EQ(Run({"--version=v0.3.1", "--commit=0123abc", "--key=" + dir_.Join("key.pem"),
                 "--artifacts=" + dir_.Join("dist"), "--out=" + out})
                .ExitStatus,
            0);
  Result<selfupdate::Manifest> now = selfupdate::ParseManifest(ReadFile(out + "/latest.json"));
  ASSERT_THAT(now, IsOk());
  EXPECT_EQ(now->Version, "v0.3.1");
  EXPECT_THAT(ReadFile(out + "/latest.json"),
              ::testing::ContainsRegex("\"published_at\": \"[-0-9]+T[:0-9]+Z\""));
}

TEST_F(ReleaseToolTest, RefusesWithOneLine) {
  const std::string key = "--key=" + dir_.Join("key.pem");
  const std::string artifacts = "--artifacts=" + dir_.Join("dist");
  const std::string out = "--out=" + dir_.Join("out");
  struct Case {
    std::vector<std::string> args;
    int exit_status;
    std::string error;
    bool whole = true;  // false: the rest of the line is libcrypto's
  };
  const Case cases[] = {
      {{"--version=v0.3.0", "--commit=abc", artifacts, out}, 2, "--key is required"},
      {{"--version=v0.3.0", "--commit=abc", key, out}, 2, "--artifacts is required"},
      {{"--version=v0.3.0", "--commit=abc", key, artifacts}, 2, "--out is required"},
      {{"--version=v0.3.0", "--commit=abc", key, artifacts, out, "--sign"},
       2,
       "unknown argument \"--sign\""},
      {{key, "--print-public-key=yes"}, 2, "--print-public-key takes no value"},
      {{key, "--print-public-key", out}, 2, "--print-public-key takes no flag but --key"},
      {{key, artifacts, out, "--version"}, 2, "flag needs an argument: --version"},
      {{"--version=v1.2", "--commit=abc", key, artifacts, out},
       1,
       "invalid version \"v1.2\": version must contain major.minor.patch"},
      {{"--version=v0.3.0", "--commit=", key, artifacts, out}, 1, "the release commit is empty"},
      {{"--version=v0.3.0", "--commit=abc", key, artifacts, out, "--published-at="},
       1,
       "invalid publication time: parsing time \"\" as \"2006-01-02T15:04:05Z07:00\": "
       "cannot parse \"\" as \"2006\""},
      {{"--version=v0.3.0", "--commit=abc", "--key=" + dir_.Join("dist/vorlan-linux-amd64"),
        artifacts, out},
       1,
       "invalid signing key: read ed25519 private key: ",
       false},
      {{"--version=v0.3.0", "--commit=abc", "--key=" + dir_.Join("none.pem"), artifacts, out},
       1,
       Sprintf("read signing key: open %s: no such file or directory", dir_.Join("none.pem"))},
      {{"--version=v0.3.0", "--commit=abc", key, "--artifacts=" + dir_.path(), out},
       1,
       Sprintf("missing artifact %q", dir_.Join("vorlan-darwin-amd64"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const test_support::ProcessResult run = Run(c.args);
    EXPECT_EQ(run.ExitStatus, c.exit_status);
    const std::string line = "vorlan-release: " + c.error;
    if (!c.whole) {
      EXPECT_THAT(run.Err, StartsWith(line));
    } else if (c.exit_status == 2) {
      EXPECT_EQ(run.Err, line + "\n" + ReleaseUsage());
    } else {
      EXPECT_EQ(run.Err, line + "\n");
    }
    EXPECT_EQ(run.Out, "");
  }
  EXPECT_FALSE(test_support::PathExists(dir_.Join("out")));
}

}  // namespace
}  // namespace vorlan::release
