/*
 * Feeds ParseManifest one complete manifest text and many variants of it, and checks either the
 * decoded fields or the error. The good text is built from expectedArtifacts, with a digest and a
 * size that follow from each platform's index, so a test can find one artifact by its text and
 * foresee its values. Most variants swap a piece of that text, which ties the cases to its exact
 * spacing and member order. The first test takes the plain text, the second the liberties decoding
 * allows, the third the refusals and which of them comes first.
 */
#include "selfupdate/release/manifest.h"

#include <chrono>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/format.h"
#include "tests/support/matchers.h"

namespace vorlan::selfupdate {
namespace {

using namespace std::chrono;
using test_support::ErrorIs;
using test_support::IsOk;

// A digest per platform that differs from the others in its first digit.
std::string DigestFor(std::size_t index) {
  // The index must stay below 16, the number of digits to pick from. Index 2 gives a "2" and 63
  // times "e", which makes the 64 characters of a SHA-256 in lower-case hexadecimal.
  return std::string(1, "0123456789abcdef"[index]) + std::string(63, 'e');
}

// Builds one member of the artifacts object, indented by four spaces and without a comma or line
// end. The size is 1000 plus the index, so the entry at index 2 has "size": 1002, a text that
// occurs once in the manifest and can be replaced on its own.
std::string ArtifactText(const ExpectedArtifact& artifact, std::size_t index) {
  return Sprintf(R"(    "%s": {"file": "%s", "sha256": "%s", "size": %d})", artifact.Platform,
                 artifact.File, DigestFor(index), 1000 + index);
}

// A valid manifest as the release server writes it, one artifact a line.
std::string ExampleManifestText() {
  std::string artifacts;
  for (std::size_t i = 0; i < expectedArtifacts.size(); ++i) {
    // The comma goes before each entry but the first, since JSON allows none after the last.
    if (i > 0) artifacts += ",\n";
    artifacts += ArtifactText(expectedArtifacts[i], i);
  }
  // The text ends at the closing brace with no line end. Cases below count on that when they cut
  // the last character to add a member, or expect an error at offset text.size().
  return "{\n"
         "  \"schema_version\": 1,\n"
         "  \"version\": \"v0.3.0\",\n"
         "  \"commit\": \"0123456789abcdef0123456789abcdef01234567\",\n"
         "  \"published_at\": \"2026-03-01T09:30:00Z\",\n"
         "  \"artifacts\": {\n" +
         artifacts +
         "\n  }\n"
         "}";
}

// `text` with the first `from` replaced; the test fails when there is none.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  // A function that returns a value cannot use the ASSERT macros, so the failure is recorded and
  // the text comes back unchanged. The check after it keeps npos out of replace, which would
  // throw.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Index 2 is the linux-amd64 entry. The string includes the four leading spaces but no comma, so
// what replaces it must fit between the commas around it.
const std::string kLinuxLine = ArtifactText(expectedArtifacts[2], 2);

TEST(ManifestTest, ParsesAValidManifest) {
  Result<Manifest> manifest = ParseManifest(ExampleManifestText());
  ASSERT_THAT(manifest, IsOk());
  EXPECT_EQ(manifest->SchemaVersion, 1);
  EXPECT_EQ(manifest->Version, "v0.3.0");
  EXPECT_EQ(manifest->Commit, "0123456789abcdef0123456789abcdef01234567");
  EXPECT_EQ(manifest->PublishedAt, sys_days(2026y / 3 / 1) + 9h + 30min);
  // Stops the test on a wrong count, before the lookups below. They take the last entry, index 5
  // with size 1005, and the first, index 0 with size 1000, so a shift between platforms would
  // show.
  ASSERT_EQ(manifest->Artifacts.size(), 6u);
  EXPECT_EQ(manifest->Artifacts.at("windows-arm64"),
            (Artifact{"vorlan-windows-arm64.exe", DigestFor(5), 1005}));
  EXPECT_EQ(manifest->Artifacts.at("darwin-amd64"),
            (Artifact{"vorlan-darwin-amd64", DigestFor(0), 1000}));
}

// Each text departs from the example yet must still decode to version v0.3.0 and the usual
// linux-amd64 file.
TEST(ManifestTest, DecodesAsGoDoes) {
  struct Case {
    std::string name;
    std::string text;
  };
  const std::string text = ExampleManifestText();
  // Replaced touches only the first match, so "File" and "SHA256" occur in one artifact while the
  // others keep lower case. With version given as v0.1.0, then v0.3.0, then null, v0.3.0 stays.
  // The sizes 1 and 1073741824, which is 1024 cubed, are the smallest and largest accepted; the
  // next test refuses 0 and 1073741825. The time 17:30:00.25 at +08:00 is 09:30:00.25 in UTC.
  const Case cases[] = {
      {"white space after the object", text + " \t\r\n\n"},
      {"member names in any case",
       Replaced(Replaced(Replaced(Replaced(text, "\"schema_version\"", "\"Schema_Version\""),
                                  "\"artifacts\"", "\"ARTIFACTS\""),
                         "\"file\"", "\"File\""),
                "\"sha256\"", "\"SHA256\"")},
      // A member given twice is decoded twice; null changes nothing.
      {"the last value of a member wins",
       Replaced(text, "\"version\": \"v0.3.0\"",
                "\"version\": \"v0.1.0\", \"Version\": \"v0.3.0\", \"version\": null")},
      {"the last artifact of a platform wins",
       Replaced(text, kLinuxLine, R"("linux-amd64": {"file": "x"}, )" + kLinuxLine)},
      {"sizes at the bounds", Replaced(Replaced(text, "\"size\": 1000", "\"size\": 1"),
                                       "\"size\": 1001", "\"size\": 1073741824")},
      {"an offset and a fraction",
       Replaced(text, "2026-03-01T09:30:00Z", "2026-03-01T17:30:00.25+08:00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Manifest> manifest = ParseManifest(c.text);
    ASSERT_THAT(manifest, IsOk());
    EXPECT_EQ(manifest->Version, "v0.3.0");
    EXPECT_EQ(manifest->Artifacts.at("linux-amd64").File, "vorlan-linux-amd64");
  }
}

// A text may break several rules, and the case then fixes which one is reported. Decoding errors
// come before the manifest's own rules: {"artifacts": true} also lacks a schema version, yet the
// type of artifacts is what gets named.
TEST(ManifestTest, RefusesWithTheFirstRuleBroken) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string text = ExampleManifestText();
  const std::string linux_artifact = "\"linux-amd64\": {\"file\": \"vorlan-linux-amd64\", ";
  const std::string windows_line = ArtifactText(expectedArtifacts[5], 5);
  // Offsets count from zero: in {"version": v0.3.0} the bare v is character 12. The first 40
  // characters of the example end inside the version string, after its "v". An extra platform
  // makes 7 and a missing one 5, both caught by the count before the entries are looked at;
  // renaming linux-amd64 keeps 6 and so reaches the platform check. Digests of 63 or 65 characters
  // get the plain message, while the one starting with "g" has all 64 and gets the message about
  // the digit.
  const Case cases[] = {
      // What the JSON reader refuses.
      {"", "decode manifest: EOF"},
      {text.substr(0, 40), "decode manifest: unexpected end of JSON input"},
      {"{\"version\": v0.3.0}", "decode manifest: invalid character \"v\" at offset 12"},
      {text + "\n" + text, "manifest contains multiple JSON values"},
      {text + "\n[]", "manifest contains multiple JSON values"},
      {text + "\n]",
       Sprintf("decode manifest trailer: invalid character \"]\" at offset %d", text.size() + 1)},
      {text + "x",
       Sprintf("decode manifest trailer: invalid character \"x\" at offset %d", text.size())},
      // What does not fit the manifest's shape, in document order.
      {"[]", "decode manifest: expected an object for the manifest, found array"},
      {Replaced(text, "\"commit\"", "\"release_notes\": \"fixes\", \"commit\""),
       "decode manifest: unknown member \"release_notes\""},
      {Replaced(text, linux_artifact, linux_artifact + "\"notes\": \"\", "),
       "decode manifest: unknown member \"notes\" in artifact \"linux-amd64\""},
      {Replaced(text, "\"schema_version\": 1", "\"schema_version\": \"1\""),
       "decode manifest: expected an integer for member \"schema_version\", found string"},
      {Replaced(text, "\"schema_version\": 1", "\"schema_version\": 1.0"),
       "decode manifest: expected an integer for member \"schema_version\", found number 1.0"},
      {Replaced(text, "\"schema_version\": 1", "\"schema_version\": 1e0, \"x\": 1"),
       "decode manifest: expected an integer for member \"schema_version\", found number 1e0"},
      {Replaced(text, "\"version\": \"v0.3.0\"", "\"Version\": 3"),
       "decode manifest: expected a string for member \"Version\", found number 3"},
      {Replaced(text, "\"size\": 1002", "\"size\": \"1002\""),
       "decode manifest: expected an integer for member \"size\" of artifact \"linux-amd64\", "
       "found string"},
      {Replaced(text, "\"size\": 1002", "\"size\": 99999999999999999999"),
       "decode manifest: expected an integer for member \"size\" of artifact \"linux-amd64\", "
       "found number 99999999999999999999"},
      {Replaced(text, kLinuxLine, "\"linux-amd64\": [1]"),
       "decode manifest: expected an object for artifact \"linux-amd64\", found array"},
      {"{\"artifacts\": true}",
       "decode manifest: expected an object for member \"artifacts\", found boolean"},
      // The rules of the manifest.
      {"null", "unsupported manifest schema version 0"},
      {Replaced(text, "\"schema_version\": 1,", ""), "unsupported manifest schema version 0"},
      {Replaced(text, "\"schema_version\": 1", "\"schema_version\": 2"),
       "unsupported manifest schema version 2"},
      {Replaced(text, "\"schema_version\": 1", "\"schema_version\": -1"),
       "unsupported manifest schema version -1"},
      {Replaced(text, "\"v0.3.0\"", "\"\""), "manifest version and commit are required"},
      {Replaced(text, "\"v0.3.0\"", "null"), "manifest version and commit are required"},
      {Replaced(text, "\"commit\": \"0123456789abcdef0123456789abcdef01234567\",", ""),
       "manifest version and commit are required"},
      {Replaced(text, "\"v0.3.0\"", "\"0.3.0\""),
       "invalid manifest version: version must start with v"},
      {Replaced(text, "\"v0.3.0\"", "\"v0.03.0\""),
       "invalid manifest version: invalid numeric version component"},
      {Replaced(text, "T09:30:00Z", " 09:30:00Z"),
       "invalid published_at: parsing time \"2026-03-01 09:30:00Z\" as "
       "\"2006-01-02T15:04:05Z07:00\": cannot parse \" 09:30:00Z\" as \"T\""},
      {Replaced(text, "09:30:00Z", "09:30Z"),
       "invalid published_at: parsing time \"2026-03-01T09:30Z\" as "
       "\"2006-01-02T15:04:05Z07:00\": cannot parse \"Z\" as \":\""},
      {Replaced(text, "\"published_at\": \"2026-03-01T09:30:00Z\",", ""),
       "invalid published_at: parsing time \"\" as \"2006-01-02T15:04:05Z07:00\": cannot "
       "parse \"\" as \"2006\""},
      {Replaced(text, kLinuxLine, kLinuxLine + ",\n\"freebsd-amd64\": {}"),
       "manifest must contain exactly 6 artifacts"},
      {Replaced(text, ",\n" + windows_line, ""), "manifest must contain exactly 6 artifacts"},
      // A member given again adds to the platforms, a null drops them all.
      {Replaced(text, "{\n  \"schema_version\"",
                "{\"artifacts\": {\"freebsd-amd64\": {}}, \"schema_version\""),
       "manifest must contain exactly 6 artifacts"},
      {text.substr(0, text.size() - 1) + ", \"artifacts\": null}",
       "manifest must contain exactly 6 artifacts"},
      // The rules of each artifact; platform keys match exactly.
      {Replaced(text, "\"linux-amd64\": {", "\"Linux-amd64\": {"),
       "missing artifact for platform \"linux-amd64\""},
      {Replaced(text, "\"vorlan-linux-amd64\"", "\"vorlan-linux-amd64.exe\""),
       "unexpected file for platform \"linux-amd64\": \"vorlan-linux-amd64.exe\""},
      {Replaced(text, "\"vorlan-linux-amd64\"", "\"Vorlan-linux-amd64\""),
       "unexpected file for platform \"linux-amd64\": \"Vorlan-linux-amd64\""},
      {Replaced(text, DigestFor(2), DigestFor(2).substr(1)),
       "invalid sha256 for platform \"linux-amd64\""},
      {Replaced(text, DigestFor(2), DigestFor(2) + "0"),
       "invalid sha256 for platform \"linux-amd64\""},
      {Replaced(text, DigestFor(2), "2" + std::string(63, 'E')),
       "invalid sha256 for platform \"linux-amd64\""},
      {Replaced(text, DigestFor(2), "g" + DigestFor(2).substr(1)),
       "invalid sha256 for platform \"linux-amd64\": invalid hexadecimal digit \"g\" at "
       "offset 0"},
      {Replaced(text, "\"size\": 1002", "\"size\": 0"),
       "invalid size for platform \"linux-amd64\""},
      {Replaced(text, "\"size\": 1002", "\"size\": 1073741825"),
       "invalid size for platform \"linux-amd64\""},
      {Replaced(text, "\"size\": 1002", "\"size\": -5"),
       "invalid size for platform \"linux-amd64\""},
      {Replaced(text, kLinuxLine, "\"linux-amd64\": null"),
       "unexpected file for platform \"linux-amd64\": \"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THAT(ParseManifest(c.text), ErrorIs(c.error));
  }
}

}  // namespace
}  // namespace vorlan::selfupdate
