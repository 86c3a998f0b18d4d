#include "tools/release/release_manifest.h"

#include <array>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/paths.h"
#include "crypto/ed25519_signing.h"
#include "crypto/hex.h"
#include "crypto/sha256.h"
#include "files/atomic_replace.h"
#include "json/value.h"
#include "json/writer.h"
#include "selfupdate/release/manifest.h"
#include "selfupdate/release/manifest_time.h"
#include "selfupdate/release/version.h"

namespace vorlan::release {
namespace {

using selfupdate::Artifact;
using selfupdate::expectedArtifacts;
using selfupdate::kMaxArtifactSize;

constexpr std::string_view kTempPrefix = ".vorlan-release-";

Error tooLarge(std::string_view path) { return Errorf("artifact %q is larger than 1 GiB", path); }

// The file's digest and length, read in pieces; a file that is too large is
// refused before its first byte is hashed.
Result<Artifact> hashArtifact(const os::FileSystem& files, std::string_view path,
                              std::string_view name) {
  Result<std::string> resolved = files.ResolveLinks(path);
  if (!resolved && Is(resolved.error(), ErrorCode::kNotFound)) {
    return Errorf("missing artifact %q", path);
  }
  if (!resolved) return Errorf("read artifact %q: %w", path, resolved.error());
  Result<std::unique_ptr<os::File>> file = files.OpenForReading(*resolved);
  if (!file) return Errorf("read artifact %q: %w", path, file.error());
  std::error_code error;
  const std::uintmax_t listed = std::filesystem::file_size(*resolved, error);
  if (!error && listed > static_cast<std::uintmax_t>(kMaxArtifactSize)) return tooLarge(path);

  VORLAN_TRY_ASSIGN(crypto::Sha256 digest, crypto::Sha256::Create());
  std::vector<char> buffer(1 << 20);
  std::int64_t size = 0;
  while (true) {
    Result<std::size_t> count = (*file)->Read(buffer);
    if (!count) return Errorf("read artifact %q: %w", path, count.error());
    if (*count == 0) break;
    // The file may have grown since it was measured.
    size += static_cast<std::int64_t>(*count);
    if (size > kMaxArtifactSize) return tooLarge(path);
    VORLAN_TRY(digest.Update(std::string_view(buffer.data(), *count)));
  }
  if (size == 0) return Errorf("artifact %q is empty", path);
  VORLAN_TRY_ASSIGN(const std::string sum, std::move(digest).Finish());
  return Artifact{std::string(name), crypto::EncodeHex(sum), size};
}

std::string manifestText(const ReleaseSpec& spec,
                         const std::vector<std::pair<std::string_view, Artifact>>& artifacts) {
  std::vector<json::Member> entries;
  for (const auto& [platform, artifact] : artifacts) {
    entries.push_back({std::string(platform), json::Value::Map({
                                                  {"file", json::Value::String(artifact.File)},
                                                  {"sha256", json::Value::String(artifact.SHA256)},
                                                  {"size", json::Value::Integer(artifact.Size)},
                                              })});
  }
  const json::Value manifest = json::Value::Map({
      {"artifacts", json::Value::Map(std::move(entries))},
      {"commit", json::Value::String(spec.Commit)},
      {"published_at", json::Value::String(spec.PublishedAt)},
      {"schema_version", json::Value::Integer(1)},
      {"version", json::Value::String(spec.Version)},
  });
  return json::Write(manifest, json::Layout::kIndented) + "\n";
}

}  // namespace

std::map<std::string, std::string, std::less<>> ArtifactPathsIn(std::string_view dir) {
  std::map<std::string, std::string, std::less<>> paths;
  for (const selfupdate::ExpectedArtifact& artifact : expectedArtifacts) {
    paths.emplace(artifact.Platform, paths::Join(dir, artifact.File));
  }
  return paths;
}

Result<SignedRelease> MakeRelease(const os::FileSystem& files, const ReleaseSpec& spec) {
  if (Result<selfupdate::SemVersion> version = selfupdate::parseSemVersion(spec.Version);
      !version) {
    return Errorf("invalid version %q: %w", spec.Version, version.error());
  }
  if (spec.Commit.empty()) return Error("the release commit is empty");
  if (Result<selfupdate::Timestamp> time = selfupdate::parseRFC3339(spec.PublishedAt); !time) {
    return Errorf("invalid publication time: %w", time.error());
  }
  Result<std::string> public_key = crypto::Ed25519PublicKey(spec.PrivateKey);
  if (!public_key) return Errorf("invalid signing key: %w", public_key.error());

  std::vector<std::pair<std::string_view, Artifact>> artifacts;
  for (const selfupdate::ExpectedArtifact& expected : expectedArtifacts) {
    const auto path = spec.ArtifactPaths.find(expected.Platform);
    if (path == spec.ArtifactPaths.end()) {
      return Errorf("no artifact given for platform %q", expected.Platform);
    }
    VORLAN_TRY_ASSIGN(Artifact artifact, hashArtifact(files, path->second, expected.File));
    artifacts.emplace_back(expected.Platform, std::move(artifact));
  }

  SignedRelease release;
  release.Manifest = manifestText(spec, artifacts);
  VORLAN_TRY_ASSIGN(release.Signature, crypto::SignEd25519(spec.PrivateKey, release.Manifest));
  // What the update client will refuse is never published.
  if (Result<selfupdate::Manifest> parsed = selfupdate::ParseManifest(release.Manifest); !parsed) {
    return Errorf("the manifest fails its own check: %w", parsed.error());
  }
  if (Status verified =
          selfupdate::verifyManifestWithKey(*public_key, release.Manifest, release.Signature);
      !verified) {
    return Errorf("the signature fails its own check: %w", verified.error());
  }
  return release;
}

Status WriteRelease(const os::FileSystem& files, std::string_view dir,
                    const SignedRelease& release) {
  VORLAN_TRY(os::MkdirAll(files, dir, 0755));
  const std::array<std::pair<std::string_view, std::string_view>, 2> outputs = {{
      {kManifestName, release.Manifest},
      {kSignatureName, release.Signature},
  }};
  for (const auto& [name, content] : outputs) {
    VORLAN_TRY(files::ReplaceAtomically(files, paths::Join(dir, name), kTempPrefix, 0644,
                                        [&](os::File& file) { return file.Write(content); }));
  }
  return Ok();
}

Result<std::string> PublicKeyHex(std::string_view private_key) {
  Result<std::string> public_key = crypto::Ed25519PublicKey(private_key);
  if (!public_key) return Errorf("invalid signing key: %w", public_key.error());
  return crypto::EncodeHex(*public_key);
}

}  // namespace vorlan::release
