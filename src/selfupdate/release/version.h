// Release versions: their syntax, their order, and which running versions
// may be updated at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vorlan::selfupdate {

struct SemVersion {
  std::int64_t Major = 0;
  std::int64_t Minor = 0;
  std::int64_t Patch = 0;
  std::vector<std::string> Pre;  // empty for a release

  bool operator==(const SemVersion&) const = default;
};

// "unknown version": the running version is no release version (dev, a
// source revision); the update goes on as if it were older than any.
Error ErrUnknownVersion();
bool IsUnknownVersion(const Error& error);

Result<SemVersion> parseSemVersion(std::string_view value);
// Dot-separated identifiers of ASCII letters, digits and "-"; numeric ones
// of a pre-release may not begin with 0.
bool validIdentifiers(std::string_view value, bool prerelease);
// Non-empty and made of ASCII digits alone.
bool allDigits(std::string_view value);
// −1, 0 or 1.
int compareSemVersions(const SemVersion& current, const SemVersion& latest);

// Negative when `current` is older than `latest`, zero when equal in
// precedence, positive when newer.
Result<int> CompareVersions(std::string_view current, std::string_view latest);

// Whether the executable whose version is `current` may be updated to the
// release with version `release`.
Status validateReleaseIdentity(std::string_view current, std::string_view release);

}  // namespace vorlan::selfupdate
