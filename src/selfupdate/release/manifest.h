// The release manifest and its detached signature: what the release server
// publishes for the newest release, and the checks made before any of it
// is trusted. Pure computation over bytes.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vorlan::selfupdate {

struct Artifact {
  std::string File;
  std::string SHA256;  // 64 lower-case hexadecimal characters
  std::int64_t Size = 0;

  bool operator==(const Artifact&) const = default;
};

struct Manifest {
  std::int64_t SchemaVersion = 0;
  std::string Version;
  std::string Commit;
  std::chrono::sys_time<std::chrono::nanoseconds> PublishedAt{};
  std::map<std::string, Artifact, std::less<>> Artifacts;  // by platform key

  bool operator==(const Manifest&) const = default;
};

struct ExpectedArtifact {
  std::string_view Platform;  // operating system and processor, "linux-amd64"
  std::string_view File;
};

inline constexpr std::array<ExpectedArtifact, 6> expectedArtifacts = {{
    {"darwin-amd64", "vorlan-darwin-amd64"},
    {"darwin-arm64", "vorlan-darwin-arm64"},
    {"linux-amd64", "vorlan-linux-amd64"},
    {"linux-arm64", "vorlan-linux-arm64"},
    {"windows-amd64", "vorlan-windows-amd64.exe"},
    {"windows-arm64", "vorlan-windows-arm64.exe"},
}};

inline constexpr std::int64_t kMaxArtifactSize = std::int64_t{1} << 30;  // 1 GiB

// The signature must verify over the exact bytes of `payload` under the
// release key this build trusts.
Status VerifyManifest(std::string_view payload, std::string_view signature);
Status verifyManifestWithKey(std::string_view publicKey, std::string_view payload,
                             std::string_view signature);

// The manifest whole and valid, or the first rule it breaks.
Result<Manifest> ParseManifest(std::string_view payload);

}  // namespace vorlan::selfupdate
