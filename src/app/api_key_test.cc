/*
 * Checks the key rules and the choice of the key's source with two tables, each walked by one
 * loop. The first pairs a key with the exact error message expected, so it also fixes which rule
 * speaks when several are broken. The second pairs flag and environment values with the key and
 * source that must win.
 */
#include "app/api_key.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/matchers.h"

namespace vorlan::app {
namespace {

using test_support::ErrorIs;
using test_support::IsOk;

TEST(ValidateAPIKeyTest, AppliesTheRulesInOrder) {
  struct Case {
    std::string key;
    std::string message;  // empty: valid
  };
  // Bytes after a hex or octal escape stand in a literal of their own where the next character is
  // a digit, which the escape would otherwise swallow. The key with a NUL is given its length, 4,
  // since a plain C string would end after "sk". Whitespace includes the non-ASCII U+00A0 and
  // U+3000, and inside a key a space is allowed.
  const Case cases[] = {
      {"", "API key is empty"},
      {" sk-1", "API key has leading or trailing whitespace"},
      {"sk-1\n", "API key has leading or trailing whitespace"},
      {"sk-1\xC2\xA0", "API key has leading or trailing whitespace"},
      {"\xE3\x80\x80sk-1", "API key has leading or trailing whitespace"},
      {" ", "API key has leading or trailing whitespace"},
      // White space wins over the control character it also is.
      {"\tsk", "API key has leading or trailing whitespace"},
      {"sk\a1", "API key contains a control character"},
      {"sk\xC2\x85"
       "1",
       "API key contains a control character"},
      {std::string("sk\0"
                   "1",
                   4),
       "API key contains a control character"},
      {"sk\x7F"
       "1",
       "API key contains a control character"},
      {"sk\n1", "API key contains a control character"},
      {"sk-caf\xC3\xA9", ""},
      {"sk-\xFF\xFE", ""},  // invalid bytes count as U+FFFD and pass
      {"k", ""},
      {"sk inner space", ""},
  };
  for (const Case& c : cases) {
    if (c.message.empty()) {
      EXPECT_THAT(ValidateAPIKey(c.key), IsOk()) << c.key;
    } else {
      EXPECT_THAT(ValidateAPIKey(c.key), ErrorIs(c.message)) << c.key;
    }
  }
}

TEST(ResolveAPIKeyTest, FlagThenEnvironmentThenInteractive) {
  struct Case {
    std::string flag;
    std::string env;
    std::string key;
    KeySource source;
  };
  // Only an empty value counts as absent: a flag of one space still beats the environment and is
  // passed on untrimmed, leaving its refusal to the validation.
  const Case cases[] = {
      {"from-flag", "from-env", "from-flag", KeySource::kFlag},
      {" ", "from-env", " ", KeySource::kFlag},
      {"", "from-env", "from-env", KeySource::kEnvironment},
      {"", "  ", "  ", KeySource::kEnvironment},
      {"", "", "", KeySource::kInteractive},
  };
  for (const Case& c : cases) {
    const ResolvedKey resolved = ResolveAPIKey(c.flag, c.env);
    EXPECT_EQ(resolved.Key, c.key);
    EXPECT_EQ(resolved.Source, c.source);
  }
  EXPECT_STREQ(KeySourceName(KeySource::kFlag), "flag");
  EXPECT_STREQ(KeySourceName(KeySource::kEnvironment), "environment");
  EXPECT_STREQ(KeySourceName(KeySource::kInteractive), "interactive");
}

}  // namespace
}  // namespace vorlan::app
