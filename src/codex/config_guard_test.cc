/*
 * Runs checkConfigChange over two tables of cases, each giving the old text, the new text and the
 * values written. The first table expects the change to pass; the second expects a refusal and
 * gives its message. Contents are passed in as text, so /c.toml serves here as the name that
 * appears in the messages.
 */
#include "codex/config_guard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/matchers.h"

namespace vorlan::codex {
namespace {

using vorlan::test_support::ErrorIs;
using vorlan::test_support::IsOk;

const ManagedValue kModel{{"model"}, std::string("gpt-5")};
const ManagedValue kGoals{{"features", "goals"}, true};

TEST(CheckConfigChangeTest, PassesChangesThatKeepTheUsersMeaning) {
  struct Case {
    std::string before;
    std::string after;
    std::vector<ManagedValue> written;
  };
  // The second case changes our keys, reorders the lines, adds a byte order mark and gives one
  // line a CRLF end, and still passes. Its nan matters because a nan is unequal to itself, so a
  // plain comparison of the user's values would see a change where there is none.
  const Case cases[] = {
      {"", "model = \"gpt-5\"\n[features]\ngoals = true\n", {kModel, kGoals}},
      {"x = nan\nmodel = \"o3\"\n[features]\ngoals = false\nmine = 1\n",
       "\xEF\xBB\xBFmodel = \"gpt-5\"\r\nx = nan\n[features]\nmine = 1\ngoals = true\n",
       {kModel, kGoals}},
      // Our tables go when they held only our keys.
      {"model = \"gpt-5\"\n[model_providers.OpenAI]\nname = \"OpenAI\"\n[features]\n", "", {}},
      // Not valid TOML before: not ours to judge.
      {"a = [\n", "a = [\nb = \n", {kModel}},
      {"\xC3\xA9 = 1\n", "\xC3\xA9 = 1\nb = \n", {kModel}},
      {"a = \"\xFF\"\n", "", {kModel}},
      // A letter toml++ once had no answer for, after a line-ending backslash.
      {"note = \"\"\"x\\\n  \xC3\xA9\"\"\"\n",
       "note = \"\"\"x\\\n  \xC3\xA9\"\"\"\nmodel = \"gpt-5\"\n",
       {kModel}},
  };
  // The old text is printed on failure because the cases carry no names.
  for (const Case& c : cases) {
    EXPECT_THAT(checkConfigChange("/c.toml", c.before, c.after, c.written), IsOk()) << c.before;
  }
}

TEST(CheckConfigChangeTest, RefusesNamingTheLineAndWhatToFix) {
  struct Case {
    std::string before;
    std::string after;
    std::vector<ManagedValue> written;
    std::string error;
  };
  const Case cases[] = {
      {"[a]\nx = 1\n",
       "[a]\nx = 1\n[a]\n",
       {},
       "refusing to change /c.toml: line 1 clashes with the lines vorlan writes (Error while "
       "parsing table header: cannot redefine existing table 'a'); rewrite or remove it"},
      {"x = 1\n",
       "x = 2\n",
       {},
       "refusing to change /c.toml: the result would not mean what it should (the user's own "
       "settings would change)"},
      {"",
       "model = \"o3\"\n",
       {kModel},
       "refusing to change /c.toml: the result would not mean what it should (model would not "
       "read as written)"},
      {"note = \"\"\"x\\\n  \xC3\xA9\"\"\"\n",
       "note = \"\"\"x\\\n  \xD0\xA1\"\"\"\nmodel = \"gpt-5\"\n",
       {kModel},
       "refusing to change /c.toml: the result would not mean what it should (the user's own "
       "settings would change)"},
      {"features = 1\n",
       "features = 1\n[features]\ngoals = true\n",
       {kGoals},
       "refusing to change /c.toml: line 1: features must be a table; write it as one "
       "[features] table"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(checkConfigChange("/c.toml", c.before, c.after, c.written), ErrorIs(c.error))
        << c.after;
  }
}

}  // namespace
}  // namespace vorlan::codex
