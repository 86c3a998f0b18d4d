/*
 * Parses, checks and orders version strings that start with "v", and decides which running
 * versions may be updated. Parsing peels a string from the right, build metadata first, then the
 * pre-release, then the three numbers, and comparison works on the parsed parts alone. The pattern
 * for running versions is looser: it also takes "dev", hexadecimal revisions and numbers with
 * leading zeros, which the parser refuses. CompareVersions reports such a current version with an
 * error that callers can recognise by its payload.
 */
#include "selfupdate/release/version.h"

#include <algorithm>
#include <cstddef>

#include "base/format.h"
#include "base/text.h"

namespace vorlan::selfupdate {
namespace {

// The payload that tells "unknown version" apart from every other error.
struct UnknownVersion {};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLowerHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }
bool isIdentifierChar(char c) {
  return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// Splits at every `separator`; "a..b" gives an empty part between the dots.
std::vector<std::string_view> splitAt(std::string_view value, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t at = value.find(separator);
    // When no separator is left, at is npos and substr gives the whole rest. So an empty value
    // still gives one empty part. The parts point into the caller's text and must not outlive it.
    parts.push_back(value.substr(0, at));
    if (at == std::string_view::npos) return parts;
    value.remove_prefix(at + 1);
  }
}

// The matcher of the running versions that may be updated, the pattern
//   ^(?:v[0-9]+\.[0-9]+\.[0-9]+(?:-ID(?:\.ID)*)?(?:\+ID(?:\.ID)*)?
//      |[0-9a-f]{7,64}|dev)$        with ID = [0-9A-Za-z-]+
// written out by hand. An identifier cannot hold "." or "+", so each group
// reads greedily and never needs to give anything back.
class CurrentVersionMatcher {
 public:
  explicit CurrentVersionMatcher(std::string_view value) : rest_(value) {}

  // The steps run left to right and stop at the first failure, so a matcher is used up by one
  // call. The final test for an empty rest stands for the "$" of the pattern.
  bool SemanticVersion() {
    return Take('v') && Digits() && Take('.') && Digits() && Take('.') && Digits() &&
           OptionalIdentifiers('-') && OptionalIdentifiers('+') && rest_.empty();
  }

 private:
  bool Take(char c) {
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }
  // One or more characters of the class.
  template <class Predicate>
  bool Run(Predicate in_class) {
    const auto end = std::find_if_not(rest_.begin(), rest_.end(), in_class);
    const auto count = static_cast<std::size_t>(end - rest_.begin());
    rest_.remove_prefix(count);
    return count > 0;
  }
  bool Digits() { return Run(isDigit); }
  // Nothing, or `lead` and dot-separated identifiers.
  bool OptionalIdentifiers(char lead) {
    // A missing lead is a match of nothing. Once it is there an identifier must follow, as it must
    // after each dot, so "v1.2.3-" and "v1.2.3-rc." fail.
    if (!Take(lead)) return true;
    do {
      if (!Run(isIdentifierChar)) return false;
    } while (Take('.'));
    return true;
  }

  std::string_view rest_;
};

bool isSourceRevision(std::string_view value) {
  return value.size() >= 7 && value.size() <= 64 &&
         std::all_of(value.begin(), value.end(), isLowerHexDigit);
}

bool matchesCurrentVersionPattern(std::string_view value) {
  return value == "dev" || isSourceRevision(value) ||
         CurrentVersionMatcher(value).SemanticVersion();
}

Result<std::int64_t> parseNumericComponent(std::string_view part) {
  long long number = 0;
  // Here "0" is good and "03" is not. allDigits also keeps signs away from ParseInt64, and a
  // number that ParseInt64 refuses ends in the same error.
  if (part.empty() || (part.size() > 1 && part.front() == '0') || !allDigits(part) ||
      !text::ParseInt64(part, number)) {
    return Error("invalid numeric version component");
  }
  return number;
}

// The standard fixes only the sign of what compare returns, so it is folded to -1, 0 or 1.
int sign(int comparison) { return comparison < 0 ? -1 : (comparison > 0 ? 1 : 0); }

// Numeric identifiers rank below others, so "9" comes before "rc". Two numeric ones are compared
// as text, which sets no limit on their length: "9" is shorter than "11" and so smaller.
int compareIdentifiers(const std::string& current, const std::string& latest) {
  const bool current_numeric = allDigits(current);
  const bool latest_numeric = allDigits(latest);
  if (current_numeric && latest_numeric) {
    // Without leading zeros the longer number is the larger one.
    if (current.size() != latest.size()) return current.size() < latest.size() ? -1 : 1;
    return sign(current.compare(latest));
  }
  if (current_numeric != latest_numeric) return current_numeric ? -1 : 1;
  return sign(current.compare(latest));
}

}  // namespace

Error ErrUnknownVersion() { return Error::WithPayload(UnknownVersion{}, "unknown version"); }

bool IsUnknownVersion(const Error& error) { return As<UnknownVersion>(error) != nullptr; }

bool allDigits(std::string_view value) {
  return !value.empty() && std::all_of(value.begin(), value.end(), isDigit);
}

bool validIdentifiers(std::string_view value, bool prerelease) {
  if (value.empty()) return false;
  for (const std::string_view identifier : splitAt(value, '.')) {
    if (identifier.empty() ||
        !std::all_of(identifier.begin(), identifier.end(), isIdentifierChar)) {
      return false;
    }
    // Leading zeros matter only for numbers in a pre-release: "01" is refused there, "0a" is not,
    // and build metadata may hold both. compareIdentifiers relies on this when it compares by
    // length.
    if (prerelease && identifier.size() > 1 && identifier.front() == '0' && allDigits(identifier)) {
      return false;
    }
  }
  return true;
}

Result<SemVersion> parseSemVersion(std::string_view value) {
  if (!value.starts_with('v')) return Error("version must start with v");
  value.remove_prefix(1);
  // The "+" must be cut off before the search for "-", because build metadata may contain dashes:
  // "v1.2.3+a-b" has no pre-release. The metadata is checked and then dropped, so it takes no part
  // in comparison.
  if (const std::size_t plus = value.find('+'); plus != std::string_view::npos) {
    if (!validIdentifiers(value.substr(plus + 1), false)) return Error("invalid build metadata");
    value = value.substr(0, plus);
  }
  SemVersion version;
  if (const std::size_t dash = value.find('-'); dash != std::string_view::npos) {
    const std::string_view prerelease = value.substr(dash + 1);
    if (!validIdentifiers(prerelease, true)) return Error("invalid prerelease");
    for (const std::string_view identifier : splitAt(prerelease, '.')) {
      version.Pre.emplace_back(identifier);
    }
    value = value.substr(0, dash);
  }
  const std::vector<std::string_view> core = splitAt(value, '.');
  if (core.size() != 3) return Error("version must contain major.minor.patch");
  VORLAN_TRY_ASSIGN(version.Major, parseNumericComponent(core[0]));
  VORLAN_TRY_ASSIGN(version.Minor, parseNumericComponent(core[1]));
  VORLAN_TRY_ASSIGN(version.Patch, parseNumericComponent(core[2]));
  return version;
}

int compareSemVersions(const SemVersion& current, const SemVersion& latest) {
  for (const auto field : {&SemVersion::Major, &SemVersion::Minor, &SemVersion::Patch}) {
    if (current.*field != latest.*field) return current.*field < latest.*field ? -1 : 1;
  }
  // A release ranks above every pre-release of the same numbers.
  if (current.Pre.empty() || latest.Pre.empty()) {
    if (current.Pre.empty() == latest.Pre.empty()) return 0;
    return current.Pre.empty() ? 1 : -1;
  }
  const std::size_t common = std::min(current.Pre.size(), latest.Pre.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (current.Pre[i] != latest.Pre[i]) return compareIdentifiers(current.Pre[i], latest.Pre[i]);
  }
  if (current.Pre.size() == latest.Pre.size()) return 0;
  // With all shared identifiers equal the longer list ranks higher, so rc comes before rc.1.
  return current.Pre.size() < latest.Pre.size() ? -1 : 1;
}

Result<int> CompareVersions(std::string_view current, std::string_view latest) {
  // The latest version is parsed first, so a bad one is reported even when the current version
  // cannot be read either.
  Result<SemVersion> parsed_latest = parseSemVersion(latest);
  if (!parsed_latest) return Errorf("invalid latest version %q: %w", latest, parsed_latest.error());
  Result<SemVersion> parsed_current = parseSemVersion(current);
  if (!parsed_current) return ErrUnknownVersion();
  return compareSemVersions(*parsed_current, *parsed_latest);
}

Status validateReleaseIdentity(std::string_view current, std::string_view release) {
  // A match does not promise that the versions can be compared: "dev" passes here, and
  // CompareVersions answers it with the unknown-version error.
  if (!matchesCurrentVersionPattern(current)) {
    return Error("current vorlan version is invalid; install a signed release before updating");
  }
  if (Result<SemVersion> parsed = parseSemVersion(release); !parsed) {
    return Errorf("invalid release version: %w", parsed.error());
  }
  return Ok();
}

}  // namespace vorlan::selfupdate
