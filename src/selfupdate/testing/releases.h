// Releases for tests of the update client and of servers it talks to: a
// manifest around an artifact for this host, and a replacer that records
// the hand-off instead of starting a helper.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "crypto/hex.h"
#include "crypto/sha256.h"
#include "os/host.h"
#include "selfupdate/release/manifest.h"
#include "selfupdate/replacement/handoff.h"
#include "tests/support/temp_dir.h"

namespace vorlan::selfupdate::test_support {

inline std::string HostPlatform() {
  return std::string(os::OperatingSystem()) + "-" + std::string(os::Architecture());
}

inline std::string HostArtifactName() {
  for (const ExpectedArtifact& row : expectedArtifacts) {
    if (row.Platform == HostPlatform()) return std::string(row.File);
  }
  return "";
}

inline std::string Sha256Hex(std::string_view bytes) {
  Result<std::string> sum = crypto::Sha256Sum(bytes);
  return sum ? crypto::EncodeHex(*sum) : "";
}

// A manifest of `version` whose artifact for this host is `artifact`; the
// other platforms get placeholders.
inline std::string ManifestFor(std::string_view version, std::string_view artifact) {
  std::string artifacts;
  for (const ExpectedArtifact& row : expectedArtifacts) {
    const bool host = row.Platform == HostPlatform();
    artifacts += Sprintf(R"(%s"%s": {"file": "%s", "sha256": "%s", "size": %d})",
                         artifacts.empty() ? "" : ", ", row.Platform, row.File,
                         host ? Sha256Hex(artifact) : std::string(64, 'a'),
                         host ? artifact.size() : std::size_t{1});
  }
  return Sprintf(R"({"schema_version": 1, "version": "%s", "commit": "0123abc",)"
                 R"( "published_at": "2026-05-01T10:00:00Z", "artifacts": {%s}})",
                 version, artifacts) +
         "\n";
}

// Takes the hand-off as the real scheduler would, and remembers the staged
// file's bytes at that moment.
class RecordingReplacer final : public Replacer {
 public:
  Status Schedule(const Context&, const ReplacementRequest& req, Writer& out,
                  Writer&) const override {
    Requests.push_back(req);
    StagedContent = vorlan::test_support::ReadFile(req.StagedPath);
    std::ignore = out.Write("helper started\n");
    return Answer;
  }
  mutable std::vector<ReplacementRequest> Requests;
  mutable std::string StagedContent;
  Status Answer = Ok();
};

}  // namespace vorlan::selfupdate::test_support
