#include "plugin/checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/paths.h"
#include "tests/support/matchers.h"

namespace vorlan::plugin {
namespace {

using ::vorlan::testing::ErrorIs;
using ::vorlan::testing::HasValue;
using ::vorlan::testing::IsOk;

constexpr std::string_view kPassword =
    "plugin source must not include a password; use an SSH agent or Git credential helper";
constexpr std::string_view kSparse =
    "plugin sparse path must be relative and must not contain a .. segment";

struct Case {
  std::string_view value;
  std::string_view want;  // the trimmed value, or the error when `fails`
  bool fails = false;
};

void Expect(Result<std::string> (*check)(std::string_view), std::span<const Case> cases) {
  for (const Case& c : cases) {
    if (c.fails) {
      EXPECT_THAT(check(c.value), ErrorIs(std::string(c.want)))
          << ::testing::PrintToString(c.value);
    } else {
      EXPECT_THAT(check(c.value), HasValue(std::string(c.want)))
          << ::testing::PrintToString(c.value);
    }
  }
}

TEST(ValidateSourceTest, RefusesPasswordsAndBrokenURLs) {
  const Case cases[] = {
      {"  https://host/owner/repo.git \xC2\xA0", "https://host/owner/repo.git"},
      {"https://user@host/repo.git", "https://user@host/repo.git"},
      {"ssh://git@host:22/repo.git", "ssh://git@host:22/repo.git"},
      // Neither a URL nor parsed as one.
      {"git@host:owner/repo.git", "git@host:owner/repo.git"},
      {"../local/market", "../local/market"},
      {"https://user:secret@host/repo.git", kPassword, true},
      {"https://user:@host/repo.git", kPassword, true},
      {"https://:token@host/repo.git", kPassword, true},
      // An "@" and ":" after the authority are not user information.
      {"https://host/a:b@c", "https://host/a:b@c"},
      {"https://[::1/repo", "plugin source is not a valid URL", true},
      {"https://host/repo\n", "plugin source contains a control character", true},
      {"https://host/\xC2\x85repo", "plugin source contains a control character", true},
      {"   ", "plugin source must not be empty", true},
      {" \t ", "plugin source contains a control character", true},
      {"", "plugin source must not be empty", true},
  };
  Expect(ValidateSource, cases);
}

TEST(ValidateSparsePathTest, RefusesAbsolutePathsAndParentPieces) {
  const Case cases[] = {
      {" plugins/a ", "plugins/a"},
      {"./plugins/a", "./plugins/a"},
      // Pieces that only begin or end with two dots are names.
      {"..plugins/a", "..plugins/a"},
      {"a/..b/c..", "a/..b/c.."},
      {"..", kSparse, true},
      {"../a", kSparse, true},
      {"a/../b", kSparse, true},
      {"a\\..\\b", kSparse, true},
      {"a//..//", kSparse, true},
      {"/etc/plugins", kSparse, true},
      {"a\tb", kSparse, true},
      {"   ", "plugin sparse path must not be empty", true},
  };
  Expect(ValidateSparsePath, cases);
  // A root in the host's own form too, which on Windows names no drive.
  EXPECT_THAT(ValidateSparsePath(paths::Clean("/etc/plugins")), ErrorIs(std::string(kSparse)));
}

TEST(ValidateRefTest, RefusesControlsBeforeTrimming) {
  const Case cases[] = {
      {" v1.2 ", "v1.2"},
      {"main\n", "plugin ref contains a control character", true},
      {"\x7F", "plugin ref contains a control character", true},
      {"   ", "plugin ref must not be empty", true},
  };
  Expect(ValidateRef, cases);
}

TEST(ValidateMarketplaceNameTest, ChecksInOrder) {
  const struct {
    std::string_view name;
    std::string_view message;
  } cases[] = {
      {"", "plugin marketplace contains a plugin with an empty name"},
      {" x", "plugin marketplace plugin \" x\" has surrounding whitespace"},
      {" a/b ", "plugin marketplace plugin \" a/b \" has surrounding whitespace"},
      {".", "plugin marketplace plugin \".\" is not a safe path name"},
      {"..", "plugin marketplace plugin \"..\" is not a safe path name"},
      {"a/b", "plugin marketplace plugin \"a/b\" is not a safe path name"},
      {"a\\b", "plugin marketplace plugin \"a\\\\b\" is not a safe path name"},
      // It would reach the Codex CLI as an option.
      {"--marketplace=evil",
       "plugin marketplace plugin \"--marketplace=evil\" is not a safe path name"},
      {"-x", "plugin marketplace plugin \"-x\" is not a safe path name"},
      {"a\x07"
       "b",
       "plugin marketplace plugin \"a\\ab\" contains a control character"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(validateMarketplaceName(c.name), ErrorIs(std::string(c.message)))
        << ::testing::PrintToString(c.name);
  }
  EXPECT_THAT(validateMarketplaceName("..a"), IsOk());
  EXPECT_THAT(validateMarketplaceName("a-"), IsOk());
  EXPECT_THAT(validateMarketplaceName("vorlan-openai-curated"), IsOk());
}

TEST(ValidatePluginSourceTest, ChecksPathURLRefAndSHAButNotKind) {
  EXPECT_THAT(validatePluginSource({"anything at all", "", "", "", ""}), IsOk());
  EXPECT_THAT(validatePluginSource({"git-subdir", "https://h/r", "a/b", "v1", "abc"}), IsOk());
  EXPECT_THAT(validatePluginSource({.Kind = "local", .Path = "a/../../b"}),
              ErrorIs(std::string(kSparse)));
  EXPECT_THAT(validatePluginSource({.Kind = "url", .URL = "https://u:p@h/r"}),
              ErrorIs(std::string(kPassword)));
  EXPECT_THAT(validatePluginSource({.Kind = "url", .Ref = "v1\r"}),
              ErrorIs("plugin source contains a control character"));
  EXPECT_THAT(validatePluginSource({.Kind = "url", .SHA = "\x1b[0m"}),
              ErrorIs("plugin source contains a control character"));
  // The path comes first.
  EXPECT_THAT(validatePluginSource({"url", "https://u:p@h/r", "..", "", ""}),
              ErrorIs(std::string(kSparse)));
}

}  // namespace
}  // namespace vorlan::plugin
