/*
 * Turns the JSON text of a release manifest into a Manifest in two passes. The decoding functions
 * go down from the whole document to single fields, check types and member names, and fill a
 * ManifestFile. ParseManifest then applies the rules on values: schema, version, time and the
 * exact set of artifacts. The first failure ends the work, so a caller gets a complete manifest or
 * an error. No signature is looked at here; verifying one is a separate step.
 */
#include "selfupdate/release/manifest.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/format.h"
#include "base/text.h"
#include "crypto/hex.h"
#include "crypto/sha256.h"
#include "json/reader.h"
#include "selfupdate/release/manifest_time.h"
#include "selfupdate/release/version.h"

namespace vorlan::selfupdate {
namespace {

// The manifest as decoded, before any rule beyond the JSON types is
// applied. Member names match without
// regard to case, a null leaves a field as it was, a member given twice is
// decoded twice, and the first problem in document order is the one told.
struct ManifestFile {
  // A member that is absent keeps its default here, and ParseManifest refuses each of these
  // defaults. Without "schema_version", for example, the error names version 0.
  std::int64_t SchemaVersion = 0;
  std::string Version;
  std::string Commit;
  std::string PublishedAt;
  std::map<std::string, Artifact, std::less<>> Artifacts;
};

// The digits are included because a number can be the wrong kind of value too, when decodeInteger
// cannot take it as a 64-bit integer.
std::string found(const json::Value& value) {
  const std::string_view type = json::TypeName(value.type());
  if (const std::string* number = value.AsNumberText()) return Sprintf("%s %s", type, *number);
  return std::string(type);
}

Error typeMismatch(std::string_view wanted, std::string_view where, const json::Value& value) {
  return Errorf("expected %s for %s, found %s", wanted, where, found(value));
}

// Null succeeds without touching `out`: "version": "1.2.0" followed by "version": null still gives
// 1.2.0.
Status decodeString(const json::Value& value, std::string_view where, std::string& out) {
  if (value.IsNull()) return Ok();
  if (!value.IsString()) return typeMismatch("a string", where, value);
  out = *value.AsString();
  return Ok();
}

Status decodeInteger(const json::Value& value, std::string_view where, std::int64_t& out) {
  if (value.IsNull()) return Ok();
  const std::optional<long long> number = value.AsInt64();
  if (!number) return typeMismatch("an integer", where, value);
  out = *number;
  return Ok();
}

Status decodeArtifact(const json::Value& value, std::string_view platform, Artifact& out) {
  // The caller still stores the untouched Artifact, so a platform set to null counts as present
  // and fails later in checkArtifact, on its empty file name.
  if (value.IsNull()) return Ok();
  if (!value.IsObject()) return typeMismatch("an object", Sprintf("artifact %q", platform), value);
  for (const json::Member& member : value.Members()) {
    const std::string where = Sprintf("member %q of artifact %q", member.Name, platform);
    if (text::EqualFold(member.Name, "file")) {
      VORLAN_TRY(decodeString(member.Value, where, out.File));
    } else if (text::EqualFold(member.Name, "sha256")) {
      VORLAN_TRY(decodeString(member.Value, where, out.SHA256));
    } else if (text::EqualFold(member.Name, "size")) {
      VORLAN_TRY(decodeInteger(member.Value, where, out.Size));
    } else {
      return Errorf("unknown member %q in artifact %q", member.Name, platform);
    }
  }
  return Ok();
}

Status decodeArtifacts(const json::Value& value, std::string_view where,
                       std::map<std::string, Artifact, std::less<>>& out) {
  if (value.IsNull()) {
    // Unlike the text and number fields, null here discards what an earlier "artifacts" member
    // gave.
    out.clear();
    return Ok();
  }
  if (!value.IsObject()) return typeMismatch("an object", where, value);
  // Platform keys are map keys: they match exactly, and the last one given wins.
  for (const json::Member& member : value.Members()) {
    // A fresh Artifact for each key means a repeated platform replaces the earlier entry whole,
    // with no fields merged. A repeated "artifacts" member, in contrast, adds its platforms to the
    // same map.
    Artifact artifact;
    VORLAN_TRY(decodeArtifact(member.Value, member.Name, artifact));
    out.insert_or_assign(member.Name, std::move(artifact));
  }
  return Ok();
}

Result<ManifestFile> decodeManifest(const json::Value& document) {
  ManifestFile file;
  if (document.IsNull()) return file;
  if (!document.IsObject()) return typeMismatch("an object", "the manifest", document);
  for (const json::Member& member : document.Members()) {
    const std::string where = Sprintf("member %q", member.Name);
    const auto is = [&](std::string_view name) { return text::EqualFold(member.Name, name); };
    if (is("schema_version")) {
      VORLAN_TRY(decodeInteger(member.Value, where, file.SchemaVersion));
    } else if (is("version")) {
      VORLAN_TRY(decodeString(member.Value, where, file.Version));
    } else if (is("commit")) {
      VORLAN_TRY(decodeString(member.Value, where, file.Commit));
    } else if (is("published_at")) {
      VORLAN_TRY(decodeString(member.Value, where, file.PublishedAt));
    } else if (is("artifacts")) {
      VORLAN_TRY(decodeArtifacts(member.Value, where, file.Artifacts));
    } else {
      // Unknown members are errors, so a manifest with an added field is refused here, before its
      // schema version is looked at.
      return Errorf("unknown member %q", member.Name);
    }
  }
  return file;
}

// Exactly one JSON value, white space aside.
Result<ManifestFile> decodeOneValue(std::string_view payload) {
  json::Decoder decoder(payload);
  Result<json::Value> document = decoder.Next();
  if (!document) return Errorf("decode manifest: %w", document.error());
  Result<ManifestFile> file = decodeManifest(*document);
  if (!file) return Errorf("decode manifest: %w", file.error());
  // Only the end of input is acceptable now. A second value, as in "{} {}", gets its own message,
  // and malformed text after the first value is reported as a trailer error.
  Result<json::Value> trailer = decoder.Next();
  if (trailer) return Error("manifest contains multiple JSON values");
  if (trailer.error().Code() != ErrorCode::kEndOfInput) {
    return Errorf("decode manifest trailer: %w", trailer.error());
  }
  return file;
}

bool hasUpperCase(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Lookup is by exact platform key, and a missing size stays 0, which the range check refuses.
Status checkArtifact(const ManifestFile& file, const ExpectedArtifact& expected) {
  const auto found_artifact = file.Artifacts.find(expected.Platform);
  if (found_artifact == file.Artifacts.end()) {
    return Errorf("missing artifact for platform %q", expected.Platform);
  }
  const Artifact& artifact = found_artifact->second;
  if (artifact.File != expected.File) {
    return Errorf("unexpected file for platform %q: %q", expected.Platform, artifact.File);
  }
  if (artifact.SHA256.size() != 2 * crypto::kSha256Size) {
    return Errorf("invalid sha256 for platform %q", expected.Platform);
  }
  if (Result<std::string> digest = crypto::DecodeHex(artifact.SHA256); !digest) {
    return Errorf("invalid sha256 for platform %q: %w", expected.Platform, digest.error());
  }
  // With upper case refused, a digest has a single spelling, so equal digests are also equal
  // strings.
  if (hasUpperCase(artifact.SHA256)) {
    return Errorf("invalid sha256 for platform %q", expected.Platform);
  }
  // Both ends are allowed: 1 byte passes, and so does 1073741824, but 1073741825 does not.
  if (artifact.Size < 1 || artifact.Size > kMaxArtifactSize) {
    return Errorf("invalid size for platform %q", expected.Platform);
  }
  return Ok();
}

}  // namespace

Result<Manifest> ParseManifest(std::string_view payload) {
  VORLAN_TRY_ASSIGN(ManifestFile file, decodeOneValue(payload));
  if (file.SchemaVersion != 1) {
    return Errorf("unsupported manifest schema version %d", file.SchemaVersion);
  }
  if (file.Version.empty() || file.Commit.empty()) {
    return Error("manifest version and commit are required");
  }
  // The parsed version serves only as a check; the manifest keeps the text as it was written.
  if (Result<SemVersion> version = parseSemVersion(file.Version); !version) {
    return Errorf("invalid manifest version: %w", version.error());
  }
  Result<Timestamp> published_at = parseRFC3339(file.PublishedAt);
  if (!published_at) return Errorf("invalid published_at: %w", published_at.error());
  // The count and the loop below work together: six entries, with each of the six expected
  // platforms found among them, leave no room for an extra one.
  if (file.Artifacts.size() != expectedArtifacts.size()) {
    return Errorf("manifest must contain exactly %d artifacts", expectedArtifacts.size());
  }
  for (const ExpectedArtifact& expected : expectedArtifacts) {
    VORLAN_TRY(checkArtifact(file, expected));
  }
  return Manifest{
      .SchemaVersion = file.SchemaVersion,
      .Version = std::move(file.Version),
      .Commit = std::move(file.Commit),
      .PublishedAt = *published_at,
      .Artifacts = std::move(file.Artifacts),
  };
}

}  // namespace vorlan::selfupdate
