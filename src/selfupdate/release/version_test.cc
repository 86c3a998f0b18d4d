#include "selfupdate/release/version.h"

#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/format.h"
#include "tests/support/matchers.h"

namespace vorlan::selfupdate {

// Found by GoogleTest next to the type.
void PrintTo(const SemVersion& version, std::ostream* os) {
  *os << version.Major << "." << version.Minor << "." << version.Patch;
  for (const std::string& identifier : version.Pre) *os << " pre " << identifier;
}

namespace {

using test_support::ErrorIs;
using test_support::HasValue;
using test_support::IsOk;

TEST(VersionTest, ParsesReleaseAndPreReleaseVersions) {
  struct Case {
    std::string value;
    SemVersion want;
  };
  const Case cases[] = {
      {"v0.0.0", {0, 0, 0, {}}},
      {"v1.2.3", {1, 2, 3, {}}},
      {"v10.20.30-rc.1", {10, 20, 30, {"rc", "1"}}},
      {"v1.2.3-0.a-b.--", {1, 2, 3, {"0", "a-b", "--"}}},
      // Build metadata is checked, may have leading zeros and is dropped.
      {"v1.2.3+01", {1, 2, 3, {}}},
      {"v1.2.3-beta+exp.sha.5114f85", {1, 2, 3, {"beta"}}},
      // Everything after the first "+" is metadata, a "-" in it included.
      {"v1.2.3+build-7", {1, 2, 3, {}}},
      {"v9223372036854775807.0.0", {9223372036854775807, 0, 0, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_THAT(parseSemVersion(c.value), HasValue(c.want));
  }
}

TEST(VersionTest, RefusesVersionsWithTheFirstRuleTheyBreak) {
  struct Case {
    std::string value;
    std::string error;
  };
  const Case cases[] = {
      {"", "version must start with v"},
      {"1.2.3", "version must start with v"},
      {"V1.2.3", "version must start with v"},
      {"v1.2", "version must contain major.minor.patch"},
      {"v1.2.3.4", "version must contain major.minor.patch"},
      {"v", "version must contain major.minor.patch"},
      {"v1.02.3", "invalid numeric version component"},
      {"v1..3", "invalid numeric version component"},
      {"v1.2.x", "invalid numeric version component"},
      {"v1.2. 3", "invalid numeric version component"},
      {"v1.2.99999999999999999999", "invalid numeric version component"},
      {"v9223372036854775808.0.0", "invalid numeric version component"},
      {"v1.2.3-01", "invalid prerelease"},
      {"v1.2.3-", "invalid prerelease"},
      {"v1.2.3-a..b", "invalid prerelease"},
      {"v1.2.3-a.", "invalid prerelease"},
      {"v1.2.3-a_b", "invalid prerelease"},
      {"v1.2.3-\xce\xb1", "invalid prerelease"},
      {"v1.2.3+", "invalid build metadata"},
      {"v1.2.3+a..b", "invalid build metadata"},
      {"v1.2.3+a+b", "invalid build metadata"},
      // Metadata is looked at before the pre-release and the core.
      {"v1.2-01+", "invalid build metadata"},
      {"v1.2-01+x", "invalid prerelease"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_THAT(parseSemVersion(c.value), ErrorIs(c.error));
  }
}

TEST(VersionTest, OrdersVersionsByPrecedence) {
  struct Case {
    std::string current;
    std::string latest;
    int want;
  };
  const Case cases[] = {
      {"v1.2.3", "v1.2.4", -1},
      {"v1.2.3", "v1.3.0", -1},
      {"v1.2.3", "v2.0.0", -1},
      {"v1.10.0", "v1.9.0", 1},
      {"v1.2.3", "v1.2.3", 0},
      {"v1.2.3-rc.1", "v1.2.3", -1},
      {"v1.2.3-alpha", "v1.2.3-alpha.1", -1},
      {"v1.2.3-alpha.1", "v1.2.3-alpha.beta", -1},
      {"v1.2.3-alpha.beta", "v1.2.3-beta", -1},
      {"v1.2.3-beta.2", "v1.2.3-beta.11", -1},
      {"v1.2.3-beta.11", "v1.2.3-rc.1", -1},
      {"v1.2.3-RC.1", "v1.2.3-rc.1", -1},
      {"v1.2.3-1", "v1.2.3-a", -1},
      {"v1.2.3-9", "v1.2.3-10", -1},
      {"v1.2.3-a-b", "v1.2.3-a", 1},
      {"v1.2.3+a", "v1.2.3+b", 0},
      {"v1.2.3-rc.1+a", "v1.2.3-rc.1+b", 0},
      {"v9223372036854775807.0.0", "v9223372036854775806.0.0", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current + " against " + c.latest);
    EXPECT_THAT(CompareVersions(c.current, c.latest), HasValue(c.want));
    EXPECT_THAT(CompareVersions(c.latest, c.current), HasValue(-c.want));
  }
}

TEST(VersionTest, ARunningVersionThatIsNoReleaseIsUnknown) {
  for (const std::string current :
       {"dev", "0123456789abcdef0123456789abcdef01234567", "v01.2.3", "v1.2.3-01", ""}) {
    SCOPED_TRACE(current);
    Result<int> compared = CompareVersions(current, "v0.3.0");
    ASSERT_THAT(compared, ErrorIs("unknown version"));
    EXPECT_TRUE(IsUnknownVersion(compared.error()));
  }
  // The release is looked at first, and its error is no unknown version.
  Result<int> bad_latest = CompareVersions("dev", "v0.3");
  ASSERT_THAT(bad_latest,
              ErrorIs("invalid latest version \"v0.3\": version must contain major.minor.patch"));
  EXPECT_FALSE(IsUnknownVersion(bad_latest.error()));
  EXPECT_TRUE(IsUnknownVersion(Errorf("check: %w", ErrUnknownVersion())));
  EXPECT_FALSE(IsUnknownVersion(Error("unknown version")));
}

TEST(VersionTest, OnlyReleaseVersionsRevisionsAndDevMayBeUpdated) {
  const std::string revision64(64, 'a');
  struct Case {
    std::string current;
    bool allowed;
  };
  const Case cases[] = {
      {"v1.2.3", true},
      {"v01.2.3", true},
      {"v1.2.3-01", true},
      {"v1.2.3-rc.1+build.5", true},
      {"v1.2.3-a+b-c", true},
      {"v1.2.3--", true},
      {"dev", true},
      {"abcdef1", true},
      {"0123456789abcdef0123456789abcdef01234567", true},
      {revision64, true},
      {"", false},
      {"V1.2.3", false},
      {"1.2.3", false},
      {"v1.2", false},
      {"v1.2.3.4", false},
      {"v1.2.3-", false},
      {"v1.2.3-a..b", false},
      {"v1.2.3-a.", false},
      {"v1.2.3+", false},
      {"v1.2.3+a+b", false},
      {"v1.2.3 ", false},
      {"v1.2.3\n", false},
      {"abcdef", false},
      {revision64 + "a", false},
      {"ABCDEF1", false},
      {"abcdefg", false},
      {"Dev", false},
      {"dev\n", false},
      {" dev", false},
      {"devel", false},
  };
  const std::string release = "v0.3.0";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    if (c.allowed) {
      EXPECT_THAT(validateReleaseIdentity(c.current, release), IsOk());
    } else {
      EXPECT_THAT(
          validateReleaseIdentity(c.current, release),
          ErrorIs("current vorlan version is invalid; install a signed release before updating"));
    }
  }
  EXPECT_THAT(validateReleaseIdentity("dev", "0.3.0"),
              ErrorIs("invalid release version: version must start with v"));
}

TEST(VersionTest, IdentifiersAndDigits) {
  EXPECT_TRUE(validIdentifiers("01.a-b", false));
  EXPECT_FALSE(validIdentifiers("01.a-b", true));
  EXPECT_TRUE(validIdentifiers("0.10", true));
  EXPECT_FALSE(validIdentifiers("", false));
  EXPECT_FALSE(validIdentifiers(".", false));
  EXPECT_TRUE(allDigits("0123"));
  EXPECT_FALSE(allDigits("12a"));
  EXPECT_FALSE(allDigits(""));
}

}  // namespace
}  // namespace vorlan::selfupdate
