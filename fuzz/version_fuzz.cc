// Version strings, a running one against a release, as the self-update
// compares them. Precedence must be an order (antisymmetric, reflexive and
// transitive), a parsed version must be written back to an equal one, and
// every release version must be one that may be updated.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "fuzz/check.h"
#include "selfupdate/release/manifest.h"
#include "selfupdate/release/version.h"

namespace {

using namespace vorlan;
using fuzz::Check;
using selfupdate::SemVersion;

// Rebuilds the text from the parsed fields: 1.2.3 with the pre-release parts "rc" and "1" becomes
// "v1.2.3-rc.1".
std::string Written(const SemVersion& version) {
  std::string text = Sprintf("v%d.%d.%d", version.Major, version.Minor, version.Patch);
  for (std::size_t i = 0; i < version.Pre.size(); ++i)
    text += (i == 0 ? "-" : ".") + version.Pre[i];
  return text;
}

// Uses the same text as running version and as release, so the identity check turns on whether the
// text is a release version, not on a mismatch between the two.
void CheckOne(std::string_view value) {
  selfupdate::Manifest release;
  release.Version = std::string(value);
  const Result<SemVersion> parsed = selfupdate::parseSemVersion(value);
  const Status identity = selfupdate::validateReleaseIdentity(value, release.Version);
  if (!parsed) {
    // Some texts pass the identity check without being a release version; those must then be
    // reported as unknown. "v0.0.0" stands in as a release that parses, so the error is about the
    // running side. The error is read only when the identity check passed.
    Check(!identity ||
              selfupdate::CompareVersions(value, "v0.0.0").error().Message() == "unknown version",
          "a running version that is no release version is unknown");
    return;
  }
  Check(identity.has_value(), "a release version may be updated");
  const Result<SemVersion> again = selfupdate::parseSemVersion(Written(*parsed));
  Check(again && *again == *parsed, "a version written back reads the same");
  Check(selfupdate::compareSemVersions(*parsed, *parsed) == 0, "a version equals itself");
}

}  // namespace

// Up to three versions, one a line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> values;
  // Text after the third newline is ignored. An empty input still gives one empty value, and "a\n"
  // gives "a" and an empty one, so values[0] exists for every input.
  while (values.size() < 3) {
    const std::size_t end = input.find('\n');
    values.push_back(input.substr(0, end));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  std::vector<std::optional<SemVersion>> parsed;
  for (const std::string_view value : values) {
    CheckOne(value);
    const Result<SemVersion> version = selfupdate::parseSemVersion(value);
    parsed.push_back(version ? std::optional(*version) : std::nullopt);
  }
  // Pairs each value with every other and with itself, in both roles: i is the running version, j
  // the release.
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (std::size_t j = 0; j < values.size(); ++j) {
      const Result<int> compared = selfupdate::CompareVersions(values[i], values[j]);
      // The release is tested first because its refusal wins: when neither side parses, the error
      // must not be the one for an unknown running version.
      if (!parsed[j]) {
        Check(!compared && !selfupdate::IsUnknownVersion(compared.error()),
              "a release that is no version is refused as such");
      } else if (!parsed[i]) {
        Check(!compared && selfupdate::IsUnknownVersion(compared.error()),
              "a running version that is no version is unknown");
      } else {
        Check(compared && (*compared == -1 || *compared == 0 || *compared == 1),
              "a comparison is -1, 0 or 1");
        // The right side compares the parsed forms with the operands swapped, so this also ties
        // the comparison of texts to that of parsed versions.
        Check(*compared == -selfupdate::compareSemVersions(*parsed[j], *parsed[i]),
              "precedence is antisymmetric");
      }
    }
  }
  // Fewer than three lines, or one that does not parse, leaves no triple to test.
  if (parsed.size() == 3 && parsed[0] && parsed[1] && parsed[2]) {
    const auto cmp = [&](std::size_t a, std::size_t b) {
      return selfupdate::compareSemVersions(*parsed[a], *parsed[b]);
    };
    if (cmp(0, 1) <= 0 && cmp(1, 2) <= 0) Check(cmp(0, 2) <= 0, "precedence is transitive");
    // A stronger demand than transitivity: two versions that tie must stand on the same side of
    // the third.
    if (cmp(0, 1) == 0) Check(cmp(0, 2) == cmp(1, 2), "equal versions compare alike");
  }
  return 0;
}
