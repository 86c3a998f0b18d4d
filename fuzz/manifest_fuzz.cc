// Release manifests and their signatures as the release server serves
// them. A manifest that parses must keep every rule the update client
// relies on; a refusal must be one line; and a signature check must answer
// for any bytes and accept a true signature.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/ed25519_signing.h"
#include "fuzz/check.h"
#include "selfupdate/release/manifest.h"
#include "selfupdate/release/version.h"

namespace {

using namespace vorlan;
using fuzz::Check;

bool isLowerHex(std::string_view text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

void CheckManifest(std::string_view payload) {
  const Result<selfupdate::Manifest> manifest = selfupdate::ParseManifest(payload);
  if (!manifest) {
    const std::string& message = manifest.error().Message();
    Check(!message.empty() && message.find('\n') == std::string::npos,
          "a refused manifest is told in one line");
    return;
  }
  Check(manifest->SchemaVersion == 1, "a manifest has schema version 1");
  Check(!manifest->Commit.empty(), "a manifest names its commit");
  Check(selfupdate::parseSemVersion(manifest->Version).has_value(),
        "a manifest's version is a release version");
  Check(manifest->Artifacts.size() == selfupdate::expectedArtifacts.size(),
        "a manifest has one artifact per platform");
  for (const selfupdate::ExpectedArtifact& expected : selfupdate::expectedArtifacts) {
    const auto artifact = manifest->Artifacts.find(expected.Platform);
    Check(artifact != manifest->Artifacts.end(), "every platform has its artifact");
    Check(artifact->second.File == expected.File, "an artifact has its platform's file name");
    Check(artifact->second.SHA256.size() == 64 && isLowerHex(artifact->second.SHA256),
          "an artifact's digest is 64 lower-case hexadecimal digits");
    Check(artifact->second.Size >= 1 && artifact->second.Size <= selfupdate::kMaxArtifactSize,
          "an artifact's size is within bounds");
  }
}

// A fixed key, so that every run signs alike.
constexpr std::string_view kPrivateKey =
    "-----BEGIN PRIVATE KEY-----\n"
    "MC4CAQAwBQYDK2VwBCIEIJ1hsZ3v/VpguoRK9JLsLMREScVpezJpGXA7rAMcrn9g\n"
    "-----END PRIVATE KEY-----\n";

void CheckSignatures(std::string_view input) {
  // The input split as a key, a signature and what they are said to sign.
  const std::string_view key = input.substr(0, 32);
  const std::string_view signature = input.substr(key.size(), 64);
  const std::string_view payload = input.substr(key.size() + signature.size());
  const Status made_up = selfupdate::verifyManifestWithKey(key, payload, signature);
  if (key.size() != 32) {
    Check(!made_up && made_up.error().Message() == "invalid manifest public key",
          "a key of the wrong size is refused first");
  } else if (!made_up) {
    // Under a key of small order, such as 32 zero bytes, a made-up signature
    // can verify: the key is the build's own, so that is no way in.
    Check(made_up.error().Message() == "invalid manifest signature" ||
              made_up.error().Message().starts_with("ed25519 "),
          "a signature that does not verify is told so");
  }

  // Signing costs a hundred parses: one input length in sixteen pays for it.
  if (input.size() % 16 != 0) return;
  static const std::string public_key = crypto::Ed25519PublicKey(kPrivateKey).value();
  const Result<std::string> signed_input = crypto::SignEd25519(kPrivateKey, input);
  Check(signed_input.has_value(), "any bytes can be signed");
  Check(selfupdate::verifyManifestWithKey(public_key, input, *signed_input).has_value(),
        "a true signature verifies");
  std::string longer = *signed_input + "\n";
  Check(!selfupdate::verifyManifestWithKey(public_key, input, longer),
        "a signature with a line end does not verify");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckManifest(input);
  CheckSignatures(input);
  return 0;
}
