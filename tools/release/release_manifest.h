// vorlan-release's work: the signed manifest of a release, made from its
// six executables and the release owner's private key, and checked as the
// program's update client will check it before anything is written.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "base/error.h"
#include "os/file_system.h"

namespace vorlan::release {

struct ReleaseSpec {
  std::string Version;      // v0.3.0
  std::string Commit;       // the source revision, not otherwise read
  std::string PublishedAt;  // RFC 3339, written into the manifest as given
  // The executable of each platform key of the manifest.
  std::map<std::string, std::string, std::less<>> ArtifactPaths;
  std::string PrivateKey;  // Ed25519, PKCS #8 PEM
};

struct SignedRelease {
  std::string Manifest;   // the bytes of latest.json
  std::string Signature;  // the bytes of latest.json.sig: 64, raw
};

inline constexpr std::string_view kManifestName = "latest.json";
inline constexpr std::string_view kSignatureName = "latest.json.sig";

// The paths in `dir` of the file names the manifest expects, by platform.
std::map<std::string, std::string, std::less<>> ArtifactPathsIn(std::string_view dir);

// Hashes each artifact as it streams from disk and signs the manifest.
Result<SignedRelease> MakeRelease(const os::FileSystem& files, const ReleaseSpec& spec);

// Puts latest.json and latest.json.sig into `dir`, each through a temporary
// file, so that neither is ever seen half written.
Status WriteRelease(const os::FileSystem& files, std::string_view dir,
                    const SignedRelease& release);

// The 64 lower-case hexadecimal digits of the public half of `private_key`,
// the value of the build's release key setting.
Result<std::string> PublicKeyHex(std::string_view private_key);

}  // namespace vorlan::release
