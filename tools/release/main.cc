// vorlan-release: builds and signs the release manifest that vorlan's
// self-update trusts, or prints the public half of the signing key.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/format.h"
#include "base/paths.h"
#include "os/file_system.h"
#include "tools/release/release_manifest.h"
#include "tools/release/release_options.h"

namespace vorlan::release {
namespace {

// Exit status 1 means the work failed; Run returns 2 for wrong arguments.
int Fail(const Error& error) {
  std::fprintf(stderr, "vorlan-release: %s\n", error.Message().c_str());
  return 1;
}

// Rounded down to whole seconds, so the timestamp has no fraction.
std::string NowInUTC() {
  return FormatRFC3339(
      InUTC(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())));
}

int Run(const std::vector<std::string>& args) {
  Result<ReleaseOptions> options = ParseReleaseArgs(args);
  if (!options) {
    std::fprintf(stderr, "vorlan-release: %s\n%s", options.error().Message().c_str(),
                 ReleaseUsage().c_str());
    return 2;
  }
  // Handled before the key is read, so help needs no key file. It goes to standard output, unlike
  // the usage text after an error.
  if (options->Help) {
    std::fputs(ReleaseUsage().c_str(), stdout);
    return 0;
  }
  const os::FileSystem& files = os::HostFileSystem();
  // Both modes below need the private key, since the public half is derived from it.
  Result<std::string> key = os::ReadFile(files, options->KeyFile);
  if (!key) return Fail(Errorf("read signing key: %w", key.error()));

  // Standard output gets the hex text and a newline only, and no release is made.
  if (options->PrintPublicKey) {
    Result<std::string> public_key = PublicKeyHex(*key);
    if (!public_key) return Fail(public_key.error());
    std::printf("%s\n", public_key->c_str());
    return 0;
  }

  // A PublishedAt given on the command line wins over the clock.
  const ReleaseSpec spec{
      .Version = options->Version,
      .Commit = options->Commit,
      .PublishedAt = options->PublishedAt.value_or(NowInUTC()),
      .ArtifactPaths = ArtifactPathsIn(options->ArtifactsDir),
      .PrivateKey = *key,
  };
  // The release is built and signed in memory first, so a failure here leaves nothing written to
  // OutDir.
  Result<SignedRelease> release = MakeRelease(files, spec);
  if (!release) return Fail(release.error());
  if (Status written = WriteRelease(files, options->OutDir, *release); !written) {
    return Fail(written.error());
  }
  std::printf("vorlan-release: %s signed into %s and %s\n", spec.Version.c_str(),
              paths::Join(options->OutDir, kManifestName).c_str(),
              paths::Join(options->OutDir, kSignatureName).c_str());
  return 0;
}

}  // namespace
}  // namespace vorlan::release

int main(int argc, char** argv) {
  // The program's own name is left out of the arguments.
  return vorlan::release::Run(std::vector<std::string>(argv + 1, argv + argc));
}
