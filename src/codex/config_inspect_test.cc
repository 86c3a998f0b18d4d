/*
 * Checks what ConfigWriter::Inspect reports for a file made by Write, a missing file, a path that
 * cannot be read as a file, and a set of hand-written contents. Each test works in a temporary
 * directory through a writer from configWriterIn. ConfigStatus is filled by position: exists,
 * managed, base URL, model, env key, features OK.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "codex/config_writer.h"
#include "codex/testing/config_expectations.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"

namespace vorlan::codex {
namespace {

using vorlan::test_support::ErrorIs;
using vorlan::test_support::HasValue;
using vorlan::test_support::IsOk;
using vorlan::test_support::TempDir;

// The quote inside the model name has to survive being written as TOML and read back, so this
// covers escaping and unquoting together.
TEST(InspectTest, ReportsWhatAWriteSetsWithoutQuotes) {
  TempDir temp;
  const ConfigWriter writer = configWriterIn(temp.path());
  ASSERT_THAT(writer.Write("my\"model").Done, IsOk());
  EXPECT_THAT(writer.Inspect(),
              HasValue(ConfigStatus{true, true, std::string(settings::kServiceAPIOrigin) + "/v1",
                                    "my\"model", "MIRAP_API_KEY", true}));
}

// The home directory does not exist either, so a missing parent counts as a missing file.
TEST(InspectTest, MissingFileIsAllEmptyAndNoError) {
  TempDir temp;
  EXPECT_THAT(configWriterIn(temp.Join("no-such-home")).Inspect(), HasValue(ConfigStatus{}));
}

TEST(InspectTest, ReadErrorIsReturned) {
  TempDir temp;
  const ConfigWriter writer = configWriterIn(temp.path());
  // A directory at the config path makes the read fail although the path exists.
  std::filesystem::create_directories(writer.Path());
  EXPECT_THAT(writer.Inspect(), ErrorIs("target is not a regular file: " + writer.Path()));
}

TEST(InspectTest, ReadsValuesAsCodexWouldSeeThem) {
  struct Case {
    std::string name;
    std::string content;
    ConfigStatus want;
  };
  const std::string begin = "# >>> Mirap managed Codex config >>>\n";
  const std::string end = "# <<< Mirap managed Codex config <<<\n";
  // In the first case the second begin marker spoils the block, so Managed stays false while the
  // model is still read. Single quotes come off the one-character 'b' but stay on 'MY_KEY'. In the
  // last case only goals sits under [features], so one of the two required flags is absent.
  const Case cases[] = {
      {"damaged block: model read, not managed",
       begin + begin + "model = \"old\"\n" + end,
       {true, false, "", "old", "", false}},
      {"later assignments win; tables other than ours are ignored",
       "model = \"a\"\r\nmodel = 'b'\r\n[profiles.x]\r\nmodel = \"c\"\r\nenv_key = \"X\"\r\n",
       {true, false, "", "b", "", false}},
      {"unquotable values are taken with their comment",
       "model = \"gpt-5\" # pinned\nmodel_provider = 'OpenAI'\n"
       "[ model_providers.OpenAI ] # relay\nbase_url = https://bare\nenv_key = 'MY_KEY'\n",
       {true, false, "https://bare", "\"gpt-5\" # pinned", "'MY_KEY'", false}},
      {"both flags true",
       "[features]\ngoals=true\napi_key_model_discovery   =   true\n",
       {true, false, "", "", "", true}},
      {"a flag turned off later",
       "[features]\ngoals = true\napi_key_model_discovery = true\ngoals = false\n",
       {true, false, "", "", "", false}},
      {"flags outside the feature table",
       "goals = true\napi_key_model_discovery = true\n[features]\ngoals = true\n",
       {true, false, "", "", "", false}},
  };
  for (const Case& c : cases) {
    TempDir temp;
    const ConfigWriter writer = configWriterIn(temp.path());
    test_support::WriteFile(writer.Path(), c.content);
    EXPECT_THAT(writer.Inspect(), HasValue(c.want)) << c.name;
  }
}

}  // namespace
}  // namespace vorlan::codex
