/*
 * Pins down, byte for byte, what a write makes of config.toml and when it refuses. Most tests put
 * a file into a temporary home, call the writer and compare the whole content. Many also parse the
 * result or ask Inspect, since text can match and still not read as meant. The expected text is
 * put together from the same parts the writer emits: block, provider lines and feature lines, with
 * the line feeds between them spelled out. normalize and ensureProvider are also called directly,
 * as the two halves of the edit. The later tests cover other spellings of our keys and files that
 * are refused.
 */
#include "codex/config_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/paths.h"
#include "base/text.h"
#include "codex/config_lines.h"
#include "codex/testing/config_expectations.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"

namespace vorlan::codex {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using vorlan::test_support::ErrorIs;
using vorlan::test_support::HasValue;
using vorlan::test_support::IsOk;
using vorlan::test_support::TempDir;

// What follows this in a backup's name is not known to the test, so only the start is compared.
std::string backupPrefix(const std::string& home) {
  return paths::Join(home, "config.toml.mirap-backup-");
}

// The checks run in a fixed order, and each input here shows one message. The byte in "gpt\xff"
// fails as bad UTF-8 before whitespace is looked for. U+0085 and U+3000 show that more than ASCII
// spaces are refused.
TEST(ValidateModelTest, RefusesEmptyInvalidAndSpacedIDs) {
  struct Case {
    std::string model;
    std::string error;
  };
  const Case cases[] = {
      {"", "model ID is required"},
      {"gpt\xff", "model ID must be valid UTF-8"},
      {"gpt 5", "model ID must not contain whitespace or control characters"},
      {"gpt\t5", "model ID must not contain whitespace or control characters"},
      {"gpt\u00855", "model ID must not contain whitespace or control characters"},
      {"gpt\u30005", "model ID must not contain whitespace or control characters"},
      {std::string("gpt\x01"), "model ID must not contain whitespace or control characters"},
  };
  for (const Case& c : cases) EXPECT_THAT(ValidateModel(c.model), ErrorIs(c.error)) << c.model;
  // These need escaping or are not ASCII, but none holds a space or a control character, so they
  // pass.
  for (const char* ok : {"gpt-5", "my\"model", "back\\slash", "\u6a21\u578b"}) {
    EXPECT_THAT(ValidateModel(ok), IsOk()) << ok;
  }
}

// With no file and not even a directory, the write has to create both. There is nothing to back
// up, so the backup path is empty though the last field says the write was done.
TEST(ConfigWriterTest, FirstWriteIntoAMissingHomeGivesTheFreshLayout) {
  TempDir temp;
  const ConfigWriter writer = configWriterIn(temp.Join("codex-home"));
  const auto written = writer.WriteWithBackupState("gpt-5");
  ASSERT_THAT(written.Done, IsOk());
  EXPECT_EQ(written.Value, (files::WriteState{temp.Join("codex-home/config.toml"), "", true}));

  const std::string content = test_support::ReadFile(writer.Path());
  EXPECT_EQ(content, expectedFreshConfig("gpt-5"));
  EXPECT_EQ(test_support::FileMode(writer.Path()), test_support::ShownFileMode(0600));
  EXPECT_EQ(test_support::FileMode(writer.Home), test_support::ShownDirectoryMode(0700));
  // No backup and no temporary file may be left beside the new file.
  EXPECT_THAT(test_support::ListDir(writer.Home), ElementsAre("config.toml"));

  // The parsed values are checked one by one as well, because the text comparison alone would pass
  // if the expected layout were wrong in the same way.
  const auto document = parseToml(content);
  ASSERT_TRUE(document);
  EXPECT_EQ((*document)["model"].value<std::string>(), "gpt-5");
  EXPECT_EQ((*document)["review_model"].value<std::string>(), "gpt-5");
  EXPECT_EQ((*document)["model_provider"].value<std::string>(), "OpenAI");
  const auto provider = (*document)["model_providers"]["OpenAI"];
  EXPECT_EQ(provider["base_url"].value<std::string>(),
            std::string(settings::kServiceAPIOrigin) + "/v1");
  EXPECT_EQ(provider["model_catalog_url"].value<std::string>(),
            std::string(settings::kServiceAPIOrigin) + "/v1/models");
  EXPECT_EQ(provider["env_key"].value<std::string>(), "MIRAP_API_KEY");
  EXPECT_EQ(provider["wire_api"].value<std::string>(), "responses");
  EXPECT_EQ(provider["requires_openai_auth"].value<bool>(), false);
  EXPECT_EQ(provider["supports_websockets"].value<bool>(), false);
  EXPECT_EQ((*document)["features"]["api_key_model_discovery"].value<bool>(), true);
  EXPECT_EQ((*document)["features"]["goals"].value<bool>(), true);
}

// The second write adds one line feed, and after that the file stays the same. At first the
// feature table is appended and ends the file with a single line feed. From then on both tables
// are found, the trailing line feeds are dropped, and withProvider and updatedContent add one
// each, however often the write is repeated.
TEST(ConfigWriterTest, RewritesSettleAfterTheSecondWrite) {
  TempDir temp;
  const ConfigWriter writer = configWriterIn(temp.path());
  ASSERT_THAT(writer.Write("gpt-5").Done, IsOk());
  const std::string first = test_support::ReadFile(writer.Path());

  const auto second = writer.WriteWithBackupState("gpt-5");
  ASSERT_THAT(second.Done, IsOk());
  const std::string second_content = test_support::ReadFile(writer.Path());
  EXPECT_EQ(second_content, first + "\n");
  // The backup holds the content from before this write, not the new one.
  EXPECT_THAT(second.Value.Backup, StartsWith(backupPrefix(temp.path())));
  EXPECT_EQ(test_support::ReadFile(second.Value.Backup), first);
  EXPECT_EQ(test_support::FileMode(second.Value.Backup), test_support::ShownFileMode(0600));

  for (int i = 0; i < 2; ++i) {
    ASSERT_THAT(writer.Write("gpt-5").Done, IsOk());
    EXPECT_EQ(test_support::ReadFile(writer.Path()), second_content);
  }
  EXPECT_TRUE(parseToml(second_content));
}

// The old block and its keys are taken out before the new ones go in, so nothing of model-a is
// left. The provider and feature tables are found where the first write put them and filled again,
// which also gives the extra line feed at the end.
TEST(ConfigWriterTest, AnotherModelReplacesTheBlockWithoutDuplicates) {
  TempDir temp;
  const ConfigWriter writer = configWriterIn(temp.path());
  ASSERT_THAT(writer.Write("model-a").Done, IsOk());
  ASSERT_THAT(writer.Write("model-b").Done, IsOk());
  const std::string content = test_support::ReadFile(writer.Path());
  EXPECT_EQ(content, expectedBlock("\"model-b\"") + "\n\n[model_providers.OpenAI]\n" +
                         expectedProviderLines() + "\n\n[features]\n" + kFeatureLines + "\n");
  EXPECT_EQ(test_support::ListDir(temp.path()).size(), 2u);  // the file and one backup
}

// Covers the user's lines around ours in one file. The root keys model and model_provider move
// into the block, and goals is replaced by our lines directly under the header. The same key names
// under [profiles.fast] belong to the user, since model and name are ours only at the root and in
// the provider table.
TEST(ConfigWriterTest, KeepsUserContentInPlace) {
  TempDir temp;
  const ConfigWriter writer = configWriterIn(temp.path());
  test_support::WriteFile(writer.Path(),
                          "# my settings\n"
                          "model = \"old\"\n"
                          "model_provider = \"other\"\n"
                          "approval_policy = \"on-request\"\n"
                          "\n"
                          "[ model_providers.OpenAI ]   # mirap relay\n"
                          "base_url = \"https://old.example/v1\"\n"
                          "request_max_retries = 4\n"
                          "\n"
                          "[features]\n"
                          "goals = false\n"
                          "web_search_request = true\n"
                          "\n"
                          "[profiles.fast]\n"
                          "model = \"mine\"\n"
                          "name = \"kept\"\n");
  ASSERT_THAT(writer.Write("gpt-5").Done, IsOk());
  const std::string content = test_support::ReadFile(writer.Path());
  EXPECT_EQ(content, expectedBlock("\"gpt-5\"") +
                         "# my settings\n"
                         "approval_policy = \"on-request\"\n"
                         "\n"
                         "[model_providers.OpenAI]# mirap relay\n" +
                         expectedProviderLines() +
                         "request_max_retries = 4\n"
                         "\n"
                         "[features]\n" +
                         kFeatureLines +
                         "web_search_request = true\n"
                         "\n"
                         "[profiles.fast]\n"
                         "model = \"mine\"\n"
                         "name = \"kept\"\n"
                         "\n");
  // Shows that the user's settings still belong to their own tables after our lines were put in
  // above them.
  const auto document = parseToml(content);
  ASSERT_TRUE(document);
  EXPECT_EQ((*document)["model_providers"]["OpenAI"]["request_max_retries"].value<int>(), 4);
  EXPECT_EQ((*document)["features"]["web_search_request"].value<bool>(), true);
  EXPECT_EQ((*document)["profiles"]["fast"]["model"].value<std::string>(), "mine");
}

// The three old keys are taken out only if the generated line is the first thing in the file,
// blank lines aside, and only at the root. In "not legacy" the line "user = 1" comes first, and
// under [sandbox] the keys belong to that table, so both files keep them.
TEST(ConfigWriterTest, DropsObsoleteRootKeysOnlyInLegacyFiles) {
  // The cases cut the last line feed off this text where the expected file goes on, because the
  // blank line before the provider table brings its own.
  const std::string obsolete =
      "network_access = true\n"
      "disable_response_storage = true\n"
      "windows_wsl_setup_acknowledged = true\n";
  struct Case {
    std::string name;
    std::string before;
    std::string after;  // what follows the block, up to the provider table
  };
  const Case cases[] = {
      {"legacy", "\n" + generatedLine() + "\nmodel = \"old\"\n" + obsolete + "user = 1\n",
       "\n" + generatedLine() + "\nuser = 1"},
      {"not legacy", "user = 1\n" + generatedLine() + "\n" + obsolete,
       "user = 1\n" + generatedLine() + "\n" + obsolete.substr(0, obsolete.size() - 1)},
      {"legacy, under a table", generatedLine() + "\n[sandbox]\n" + obsolete,
       generatedLine() + "\n[sandbox]\n" + obsolete.substr(0, obsolete.size() - 1)},
  };
  for (const Case& c : cases) {
    TempDir temp;
    const ConfigWriter writer = configWriterIn(temp.path());
    test_support::WriteFile(writer.Path(), c.before);
    ASSERT_THAT(writer.Write("gpt-5").Done, IsOk()) << c.name;
    EXPECT_EQ(test_support::ReadFile(writer.Path()),
              expectedBlock("\"gpt-5\"") + c.after + "\n\n[model_providers.OpenAI]\n" +
                  expectedProviderLines() + "\n\n[features]\n" + kFeatureLines)
        << c.name;
  }
}

// Two opening markers for one closing marker make a block whose extent is unclear. It is not cut
// out as a whole: the keys go one by one because their names are ours, while the markers and the
// comment stay like lines of the user's. The new block goes above them, and the carriage returns
// are dropped.
TEST(ConfigWriterTest, DamagedBlockLosesItsKeysButKeepsItsMarkers) {
  TempDir temp;
  const ConfigWriter writer = configWriterIn(temp.path());
  test_support::WriteFile(writer.Path(),
                          "# >>> Mirap managed Codex config >>>\r\n"
                          "# >>> Mirap managed Codex config >>>\r\n" +
                              generatedLine() +
                              "\r\n"
                              "model_provider = \"OpenAI\"\r\n"
                              "model = \"old\"\r\n"
                              "review_model = \"old\"\r\n"
                              "# <<< Mirap managed Codex config <<<\r\n"
                              "user = 1\r\n");
  ASSERT_THAT(writer.Write("gpt-5").Done, IsOk());
  const std::string content = test_support::ReadFile(writer.Path());
  EXPECT_EQ(content, expectedBlock("\"gpt-5\"") +
                         "# >>> Mirap managed Codex config >>>\n"
                         "# >>> Mirap managed Codex config >>>\n" +
                         generatedLine() +
                         "\n"
                         "# <<< Mirap managed Codex config <<<\n"
                         "user = 1\n\n[model_providers.OpenAI]\n" +
                         expectedProviderLines() + "\n\n[features]\n" + kFeatureLines);
  // The parse would fail if the old "model" were still there next to the new one, as TOML allows a
  // key once.
  const auto document = parseToml(content);
  ASSERT_TRUE(document);
  EXPECT_EQ((*document)["model"].value<std::string>(), "gpt-5");
}

// All trailing slashes are trimmed, not just one, while a path such as "/base" is kept. "///"
// leaves nothing, so it has to act like an empty setting and not give a bare "/v1".
TEST(ConfigWriterTest, BaseURLLosesTrailingSlashesAndFallsBackToTheServiceOrigin) {
  struct Case {
    std::string configured;
    std::string origin;
  };
  const Case cases[] = {
      {"https://relay.example//", "https://relay.example"},
      {"https://relay.example/base/", "https://relay.example/base"},
      {"", settings::kServiceAPIOrigin},
      {"///", settings::kServiceAPIOrigin},
  };
  for (const Case& c : cases) {
    TempDir temp;
    ConfigWriter writer = configWriterIn(temp.path());
    writer.APIBaseURL = c.configured;
    ASSERT_THAT(writer.Write("gpt-5").Done, IsOk());
    // The line feed in front makes sure that the provider lines start on a line of their own.
    EXPECT_THAT(test_support::ReadFile(writer.Path()),
                ::testing::HasSubstr("\n" + expectedProviderLines(c.origin)))
        << c.configured;
  }
}

// A quote or a backslash has to be escaped in the file and read back unchanged. Writing the same
// model again adds only the line feed at the end, so an escaped value is recognized and replaced
// like any other.
TEST(ConfigWriterTest, ModelWithQuoteAndBackslashRoundTrips) {
  TempDir temp;
  const ConfigWriter writer = configWriterIn(temp.path());
  const std::string model = "my\"odd\\model";
  ASSERT_THAT(writer.Write(model).Done, IsOk());
  const std::string content = test_support::ReadFile(writer.Path());
  EXPECT_THAT(content, StartsWith(expectedBlock(R"("my\"odd\\model")")));
  const auto document = parseToml(content);
  ASSERT_TRUE(document);
  EXPECT_EQ((*document)["model"].value<std::string>(), model);
  EXPECT_EQ((*document)["review_model"].value<std::string>(), model);
  ASSERT_THAT(writer.Write(model).Done, IsOk());
  EXPECT_EQ(test_support::ReadFile(writer.Path()), content + "\n");
}

// Each failure has to return the path with an empty backup and no sign of a write. The messages
// are those of the failing step, with nothing put in front.
TEST(ConfigWriterTest, FailuresLeaveTheFileAloneAndCarryNoPrefix) {
  TempDir temp;
  const ConfigWriter writer = configWriterIn(temp.path());

  // A bad model is refused before the file is read: a directory in its
  // place would fail the read.
  std::filesystem::create_directories(writer.Path());
  auto refused = writer.WriteWithBackupState("bad model");
  EXPECT_THAT(refused.Done, ErrorIs("model ID must not contain whitespace or control characters"));
  EXPECT_EQ(refused.Value, (files::WriteState{writer.Path(), "", false}));

  auto unreadable = writer.WriteWithBackupState("gpt-5");
  EXPECT_THAT(unreadable.Done, ErrorIs("target is not a regular file: " + writer.Path()));
  EXPECT_EQ(unreadable.Value, (files::WriteState{writer.Path(), "", false}));
  // The directory has to make way, since the link below is created under the same name.
  std::filesystem::remove(writer.Path());

  // A link is neither read nor written through.
  if (!test_support::HostMakesSymlinks()) return;
  test_support::WriteFile(temp.Join("elsewhere.toml"), "user = 1\n");
  ASSERT_TRUE(test_support::MakeSymlink(temp.Join("elsewhere.toml"), writer.Path()));
  auto linked = writer.Write("gpt-5");
  EXPECT_THAT(linked.Done, ErrorIs("target is not a regular file: " + writer.Path()));
  // Write gives the path even when it fails.
  EXPECT_EQ(linked.Value, writer.Path());
  EXPECT_EQ(test_support::ReadFile(temp.Join("elsewhere.toml")), "user = 1\n");
  EXPECT_THAT(test_support::ListDir(temp.path()), ElementsAre("config.toml", "elsewhere.toml"));
}

// Our keys are taken out of both feature tables, but the new lines go under the first one alone.
// Carriage returns and trailing line feeds are dropped, so the second header ends the text.
TEST(NormalizeTest, PutsFeatureLinesUnderTheFirstFeatureTable) {
  const auto [base, has_features] = normalize(
      "[features]\r\ngoals = false\r\n[other]\r\n[features]\r\napi_key_model_discovery = "
      "false\r\n\r\n");
  EXPECT_TRUE(has_features);
  EXPECT_EQ(base, "[features]\n" + kFeatureLines + "[other]\n[features]");
  // Without a feature table normalize adds none and returns false. Appending it is left to
  // updatedContent.
  EXPECT_EQ(normalize("user = 1\n\n\n"), std::make_pair(std::string("user = 1"), false));
}

// As with features, only the first of two provider headers gets the lines. They go directly below
// it, ahead of the user's "extra = 2".
TEST(EnsureProviderTest, InsertsUnderTheFirstProviderHeaderOrAppendsTheTable) {
  const std::string lines = expectedProviderLines("https://x.example");
  EXPECT_EQ(
      ensureProvider("a = 1\n[model_providers.OpenAI]\nextra = 2\n\n[model_providers.OpenAI]\n\n",
                     "https://x.example"),
      "a = 1\n[model_providers.OpenAI]\n" + lines + "extra = 2\n\n[model_providers.OpenAI]\n");
  // The trailing line feeds of the base are dropped first, so exactly one blank line stands above
  // the appended table, however many there were.
  EXPECT_EQ(ensureProvider("a = 1\n\n", "https://x.example"),
            "a = 1\n\n[model_providers.OpenAI]\n" + lines);
  EXPECT_EQ(ensureProvider("", "https://x.example"), "\n\n[model_providers.OpenAI]\n" + lines);
}

}  // namespace
}  // namespace vorlan::codex

namespace vorlan::codex {
namespace {

const std::string kProvider = "[model_providers.OpenAI]\n" + expectedProviderLines();
const std::string kMark = "\xEF\xBB\xBF";

// `lines` as dotted keys: with the prefix "features." the line "goals = true" becomes
// "features.goals = true". The text ends in a line feed, which leaves an empty last piece when it
// is split; that piece must not become a line with only the prefix.
std::string dottedLines(const std::string& prefix, const std::string& lines) {
  std::string result;
  for (std::string_view line : text::SplitLines(lines)) {
    if (!line.empty()) result += prefix + std::string(line) + "\n";
  }
  return result;
}

// Our keys have to be found however TOML lets them be written: quoted, with spaces in the header,
// or dotted from a table above. If one were missed, the write would define it a second time. Text
// that only looks like our lines, inside a multi-line string, has to be left alone.
TEST(ConfigWriterFormsTest, FindsOurTablesAndKeysInEveryFormTheyAreWrittenIn) {
  struct Case {
    std::string name;
    std::string before;
    std::string after;
  };
  // Holds a key, two headers and a marker of ours, all as the text of one string value.
  const std::string note =
      "note = \"\"\"\nmodel = \"x\"\n[features]\n[model_providers.OpenAI]\n"
      "# >>> Mirap managed Codex config >>>\n\"\"\"";
  const Case cases[] = {
      {"the byte-order mark stays first", kMark + "model = \"o3\"\r\n",
       kMark + expectedFreshConfig("gpt-5")},
      {"lines inside a multi-line string stay text", note + "\n",
       expectedBlock("\"gpt-5\"") + note + "\n\n" + kProvider + "\n\n[features]\n" + kFeatureLines},
      {"quoted header and keys",
       "[ \"features\" ] # mine\n\"goals\" = false\nx = true\n"
       "['model_providers'.\"OpenAI\"]\n'base_url' = \"old\"\n",
       expectedBlock("\"gpt-5\"") + "[ \"features\" ] # mine\n" + kFeatureLines +
           "x = true\n[model_providers.OpenAI]\n" + expectedProviderLines() + "\n"},
      {"dotted keys at the top level",
       "\"model\" = \"o3\"\nfeatures.goals = false\nfeatures.x = true\n"
       "model_providers.OpenAI.name = \"X\"\nmodel_providers.OpenAI.request_max_retries = 4\n",
       expectedBlock("\"gpt-5\"") + "features.x = true\n" +
           dottedLines("features.", kFeatureLines) +
           "model_providers.OpenAI.request_max_retries = 4\n" +
           dottedLines("model_providers.OpenAI.", expectedProviderLines()) + "\n"},
      {"a dotted key under the parent table", "[model_providers]\nOpenAI.request_max_retries = 4\n",
       expectedBlock("\"gpt-5\"") + "[model_providers]\nOpenAI.request_max_retries = 4\n" +
           dottedLines("OpenAI.", expectedProviderLines()) + "\n\n[features]\n" + kFeatureLines},
      {"our keys dotted in from the top alone", "features.goals = false\n",
       expectedFreshConfig("gpt-5")},
  };
  // New lines take the form of the user's own. With "features.x = true" at the top they are added
  // as "features." keys, and under [model_providers] as "OpenAI." keys, since a separate header
  // would define the table twice. With "features.goals = false" alone nothing of the user's is
  // left, so the fresh layout comes out.
  for (const Case& c : cases) {
    TempDir temp;
    const ConfigWriter writer = configWriterIn(temp.path());
    test_support::WriteFile(writer.Path(), c.before);
    ASSERT_THAT(writer.Write("gpt-5").Done, IsOk()) << c.name;
    const std::string content = test_support::ReadFile(writer.Path());
    EXPECT_EQ(content, c.after) << c.name;
    // Inspect has to find our values in each of these forms too, as it reads the file that the
    // write has just made.
    EXPECT_THAT(writer.Inspect(),
                HasValue(ConfigStatus{true, true, std::string(settings::kServiceAPIOrigin) + "/v1",
                                      "gpt-5", "MIRAP_API_KEY", true}))
        << c.name;
  }
}

// Inline tables and arrays of tables cannot take our lines below a header, so the edit is refused
// with the line and the form to use instead. The user's file has to stay as it is in content and
// mode, with no backup next to it.
TEST(ConfigWriterFormsTest, RefusesWhatItCannotEditAndLeavesTheFileAlone) {
  struct Case {
    std::string before;
    std::string problem;
  };
  const Case cases[] = {
      {"a = 1\nfeatures = { goals = false }\n",
       "line 2: features is an inline table; write it as a [features] table"},
      {"[[features]]\nx = true\n",
       "line 1: features must be a table; write it as one [features] table"},
      {"model_providers = { OpenAI = { name = \"x\" } }\n",
       "line 1: model_providers is an inline table; write it as a [model_providers] table"},
      {"[model_providers]\nOpenAI = { request_max_retries = 4 }\n",
       "line 2: model_providers.OpenAI is an inline table; write it as a "
       "[model_providers.OpenAI] table"},
  };
  for (const Case& c : cases) {
    TempDir temp;
    const ConfigWriter writer = configWriterIn(temp.path());
    test_support::WriteFile(writer.Path(), c.before, 0644);
    const std::string refused = "refusing to change " + writer.Path() + ": " + c.problem;
    // CheckWrite and the write build the text in the same way, so both must give the same message.
    EXPECT_THAT(writer.CheckWrite("gpt-5"), ErrorIs(refused));
    const auto written = writer.WriteWithBackupState("gpt-5");
    EXPECT_THAT(written.Done, ErrorIs(refused));
    EXPECT_EQ(written.Value, (files::WriteState{writer.Path(), "", false}));
    EXPECT_EQ(test_support::ReadFile(writer.Path()), c.before);
    EXPECT_EQ(test_support::FileMode(writer.Path()), test_support::ShownFileMode(0644));
    EXPECT_THAT(test_support::ListDir(temp.path()), ElementsAre("config.toml"));

    // A removal handles the same forms: our block below such a table
    // stays, and so does the file.
    const std::string with_block = c.before + expectedBlock("\"gpt-5\"");
    test_support::WriteFile(writer.Path(), with_block, 0644);
    const auto removed = writer.RemoveManaged();
    EXPECT_THAT(removed.Done, ErrorIs(refused));
    // Taking the block out is refused by the same kind of check that stops the write, and before a
    // backup is made.
    EXPECT_FALSE(removed.Value.Changed);
    EXPECT_EQ(test_support::ReadFile(writer.Path()), with_block);
    EXPECT_THAT(test_support::ListDir(temp.path()), ElementsAre("config.toml"));
  }
}

// CheckWrite has to give the write's verdict without its effects: the directory stays empty, and a
// file that is there keeps its content.
TEST(ConfigWriterCheckTest, PassesWhatTheWriteWouldWriteWithoutWritingIt) {
  TempDir temp;
  const ConfigWriter writer = configWriterIn(temp.path());
  EXPECT_THAT(writer.CheckWrite("gpt-5"), IsOk());
  EXPECT_THAT(writer.CheckWrite("gpt 5"),
              ErrorIs("model ID must not contain whitespace or control characters"));
  EXPECT_THAT(test_support::ListDir(temp.path()), ElementsAre());
  test_support::WriteFile(writer.Path(), "[features]\nx = 1\n");
  EXPECT_THAT(writer.CheckWrite("gpt-5"), IsOk());
  EXPECT_EQ(test_support::ReadFile(writer.Path()), "[features]\nx = 1\n");
  // What cannot be read is reported by the write, which install undoes.
  TempDir other;
  test_support::MakeDirectory(other.Join("config.toml"));
  EXPECT_THAT(configWriterIn(other.path()).CheckWrite("gpt-5"), IsOk());
}

// A file that did not parse before the write is not held to parsing after it. The "model" line is
// still taken out, the tables are appended, and the open array stays open, since nothing that is
// added closes it.
TEST(ConfigWriterFormsTest, AFileThatIsNoTomlIsStillEditedByLines) {
  TempDir temp;
  const ConfigWriter writer = configWriterIn(temp.path());
  test_support::WriteFile(writer.Path(), "model = \"o3\"\nbroken = [\n");
  ASSERT_THAT(writer.Write("gpt-5").Done, IsOk());
  EXPECT_EQ(test_support::ReadFile(writer.Path()), expectedBlock("\"gpt-5\"") + "broken = [\n\n" +
                                                       kProvider + "\n\n[features]\n" +
                                                       kFeatureLines);
}

TEST(ConfigWriterFormsTest, RefusesAnEditThatWouldCloseAnArrayTheFileLeavesOpen) {
  // The array of line 1 never closes, so the lines after it are read on
  // their own. Without the "[" of the block a later "]" would close it and
  // swallow the lines in between: neither the write nor the removal, which
  // both take the block out, may change how the user's lines read.
  const std::string open =
      "x = [\n" + std::string(kBlockBegin) + "\n[\n" + std::string(kBlockEnd) + "\n";
  // The second case differs in that "] ]" closes two at once. With the block three are open before
  // it and one is left; without the block both are closed.
  const std::string cases[] = {
      // Closed by line 6, whatever "y" opens after.
      open + "user = 1\n]\ny = [\n",
      // Closed by the second line of a statement whose first line ends in a
      // comment.
      open + "s = [ # mine\n] ]\n",
  };
  for (const std::string& before : cases) {
    TempDir temp;
    const ConfigWriter writer = configWriterIn(temp.path());
    test_support::WriteFile(writer.Path(), before);
    const std::string refused = "refusing to change " + writer.Path() +
                                ": line 1: a string, array or inline table opens here and is "
                                "never closed";
    EXPECT_THAT(writer.Write("gpt-5").Done, ErrorIs(refused)) << before;
    EXPECT_THAT(writer.RemoveManaged().Done, ErrorIs(refused)) << before;
    // Checked after both calls, so neither the write nor the removal may have touched the file or
    // left a backup.
    EXPECT_EQ(test_support::ReadFile(writer.Path()), before);
    EXPECT_THAT(test_support::ListDir(temp.path()), ElementsAre("config.toml"));
  }
}

}  // namespace
}  // namespace vorlan::codex
