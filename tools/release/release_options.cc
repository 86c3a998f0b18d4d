#include "tools/release/release_options.h"

#include <string_view>
#include <utility>

#include "base/format.h"
#include "base/long_flag.h"

namespace vorlan::release {
namespace {

// The flags that take a value, and where each one goes.
struct ValueFlag {
  std::string_view name;
  std::string ReleaseOptions::*field;
};
constexpr ValueFlag kValueFlags[] = {
    {"version", &ReleaseOptions::Version}, {"commit", &ReleaseOptions::Commit},
    {"key", &ReleaseOptions::KeyFile},     {"artifacts", &ReleaseOptions::ArtifactsDir},
    {"out", &ReleaseOptions::OutDir},
};

}  // namespace

Result<ReleaseOptions> ParseReleaseArgs(std::span<const std::string> args) {
  ReleaseOptions options;
  // A flag given and left empty is told apart from one not given.
  bool given_release_flag = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-h" || args[i] == "--help") {
      options.Help = true;
      return options;
    }
    const std::optional<flags::LongFlag> flag = flags::splitLongFlag(args[i]);
    if (!flag) return Errorf("unknown argument %q", args[i]);
    if (flag->Name == "print-public-key") {
      if (flag->HasValue) return Error("--print-public-key takes no value");
      options.PrintPublicKey = true;
      continue;
    }
    const ValueFlag* known = nullptr;
    for (const ValueFlag& candidate : kValueFlags) {
      if (candidate.name == flag->Name) known = &candidate;
    }
    if (known == nullptr && flag->Name != "published-at") {
      return Errorf("unknown argument %q", args[i]);
    }
    VORLAN_TRY_ASSIGN(const std::string_view value, flags::takeFlagValue(*flag, args, i));
    if (known == nullptr) {
      options.PublishedAt = std::string(value);
    } else {
      options.*(known->field) = value;
    }
    if (flag->Name != "key") given_release_flag = true;
  }
  if (options.KeyFile.empty()) return Error("--key is required");
  if (options.PrintPublicKey) {
    if (given_release_flag) return Error("--print-public-key takes no flag but --key");
    return options;
  }
  if (options.ArtifactsDir.empty()) return Error("--artifacts is required");
  if (options.OutDir.empty()) return Error("--out is required");
  return options;
}

std::string ReleaseUsage() {
  return "Usage: vorlan-release --version=VERSION --commit=SHA --key=PRIVATE.pem\n"
         "                      --artifacts=DIR --out=DIR [--published-at=RFC3339]\n"
         "       vorlan-release --print-public-key --key=PRIVATE.pem\n"
         "Signs the release manifest of the six executables in DIR.\n"
         "  --version VERSION     the release version, such as v0.3.0\n"
         "  --commit SHA          the source revision of the release\n"
         "  --key FILE            the Ed25519 private key (openssl genpkey -algorithm ed25519)\n"
         "  --artifacts DIR       holds vorlan-linux-amd64 and the other release executables\n"
         "  --out DIR             receives latest.json and latest.json.sig\n"
         "  --published-at TIME   the publication time (default: now, in UTC)\n"
         "  --print-public-key    prints the key's public half, the value of\n"
         "                        VORLAN_RELEASE_PUBLIC_KEY, and does nothing else\n";
}

}  // namespace vorlan::release
