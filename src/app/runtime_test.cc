/*
 * Tests Runtime and nodeMajor against small shell scripts that stand in for node, npm and codex,
 * and against real installed tools in two places. RuntimeTest points PATH at a temporary
 * directory, and a test writes a script there before calling the method that looks it up. The
 * scripts go through the real executor, so exit codes, streams and argument passing are exercised
 * as well as parsing. Expected errors are compared with full message texts, so rewording a message
 * in the runtime means changing it here too.
 */
#include "app/runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/codex_environment.h"
#include "tests/support/fake_tool.h"
#include "tests/support/matchers.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vorlan::app {
namespace {

using ::vorlan::test_support::ErrorIs;
using ::vorlan::test_support::HasValue;
using ::vorlan::test_support::IsOk;
using ::vorlan::test_support::ScopedEnv;
using ::vorlan::test_support::TempDir;
using ::vorlan::test_support::WriteFakeTool;

// Shell text that prints `text` exactly (no escapes are interpreted).
std::string PrintLiteral(std::string_view text) {
  // Inside single quotes the shell treats all characters but the quote itself as plain text. A
  // quote therefore closes the string, adds an escaped quote and opens it again: it's becomes
  // 'it'\''s'. The '%s' format keeps printf from reading percent signs or backslashes in the text.
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return "printf '%s' " + quoted + "'";
}

// Each test sees only the fake tools it writes: PATH holds that one
// directory (the scripts run under /bin/sh by its absolute path).
class RuntimeTest : public ::testing::Test {
 protected:
  // path_ is built from tools_, so tools_ has to stay declared before it: members are initialized
  // in declaration order, whatever the order written here. Destruction runs the other way, so
  // path_ goes before the directory it names.
  RuntimeTest() : path_("PATH", tools_.path()) {}

  // Tests call this again with the same name to swap a tool's behaviour halfway, and count on the
  // new script replacing the old one.
  void Tool(std::string_view name, std::string_view body) {
    WriteFakeTool(tools_.path(), name, body);
  }

  TempDir tools_;
  ScopedEnv path_;
  Runtime runtime_{os::NewOsExecutor()};
  Context ctx_ = Context::Background();
};

TEST(NodeMajorTest, ReadsTheMajorVersion) {
  struct Case {
    std::string input;
    std::optional<long long> want;
    std::string error;
  };
  // The edges of the parser: one leading v is dropped but not two, a plus sign is allowed, and
  // surrounding white space is ignored. 99999999999 is beyond 32 bits yet fits in 64, while the
  // twenty-digit number overflows 64 bits and is refused. The error quotes the text after trimming
  // and after the v is removed, hence "x.1" for "vx.1".
  const Case cases[] = {
      {"v20.11.1", 20, ""},
      {"20.11.1", 20, ""},
      {"v20", 20, ""},
      {" v22.1.0\r\n", 22, ""},
      {"+21.0.0", 21, ""},
      {"vx.1", std::nullopt, R"(unable to parse Node.js version "x.1")"},
      {"", std::nullopt, R"(unable to parse Node.js version "")"},
      {"vv20", std::nullopt, R"(unable to parse Node.js version "v20")"},
      {".20", std::nullopt, R"(unable to parse Node.js version ".20")"},
      {"99999999999.0", 99999999999LL, ""},
      {"99999999999999999999.0", std::nullopt,
       R"(unable to parse Node.js version "99999999999999999999.0")"},
  };
  for (const Case& c : cases) {
    if (c.want) {
      EXPECT_THAT(nodeMajor(c.input), HasValue(*c.want)) << c.input;
    } else {
      EXPECT_THAT(nodeMajor(c.input), ErrorIs(c.error)) << c.input;
    }
  }
}

TEST_F(RuntimeTest, CheckNodeAndNPMNeedsNode20) {
  // npm only has to be found, so its script does nothing.
  Tool("npm", "exit 0");
  struct Case {
    std::string node_output;
    std::string error;  // empty: passes
  };
  // Covers both sides of the limit, 19 and 20, output without a final newline, and output that has
  // no usable version.
  const Case cases[] = {
      {"v19.9.0\n", "node.js 20 or newer is required (found 19)"},
      {"v20.0.0\n", ""},
      {"v20", ""},
      {"vx.1\n", R"(unable to parse Node.js version "x.1")"},
      {"", R"(unable to parse Node.js version "")"},
  };
  for (const Case& c : cases) {
    Tool("node", PrintLiteral(c.node_output));
    if (c.error.empty()) {
      EXPECT_THAT(runtime_.CheckNodeAndNPM(ctx_), IsOk()) << c.node_output;
    } else {
      EXPECT_THAT(runtime_.CheckNodeAndNPM(ctx_), ErrorIs(c.error)) << c.node_output;
    }
  }

  // The printed version would pass, but the exit status decides: output of a failed command is not
  // parsed.
  Tool("node", "printf 'v22.0.0'; exit 1");
  EXPECT_THAT(runtime_.CheckNodeAndNPM(ctx_), ErrorIs("check node version: exit status 1"));
}

TEST_F(RuntimeTest, CheckNodeAndNPMNeedsBothPrograms) {
  // With neither tool present the node error comes first, since node is looked up before npm.
  EXPECT_THAT(
      runtime_.CheckNodeAndNPM(ctx_),
      ErrorIs(R"(node executable is required: exec: "node": executable file not found in $PATH)"));
  Tool("node", "printf 'v20.0.0'");
  auto status = runtime_.CheckNodeAndNPM(ctx_);
  EXPECT_THAT(
      status,
      ErrorIs(R"(npm executable is required: exec: "npm": executable file not found in $PATH)"));
  // The check stops the test if the call succeeded, as there would be no error to read below. The
  // code must survive the added "npm executable is required" prefix.
  ASSERT_FALSE(status);
  EXPECT_TRUE(Is(status.error(), ErrorCode::kExecutableNotFound));
}

// Needs a real node of version 20 or newer and a real npm in one of these directories; on a
// machine without them it fails.
TEST(RuntimeRealToolsTest, MachineNodeAndNPMPass) {
  ScopedEnv path("PATH", "/usr/local/bin:/usr/bin:/bin");
  EXPECT_THAT(Runtime{os::NewOsExecutor()}.CheckNodeAndNPM(Context::Background()), IsOk());
}

TEST(RuntimeWithoutExecutorTest, EveryOperationFailsWithoutRunningAnything) {
  // A default Runtime holds a null Exec. A new method on Runtime belongs in the list below, so
  // that its own check for a missing executor is covered.
  const Runtime runtime;
  const Context ctx = Context::Background();
  StringReader in("");
  StringWriter out;
  const std::string error = "command executor is unavailable";
  EXPECT_THAT(runtime.CheckNodeAndNPM(ctx), ErrorIs(error));
  EXPECT_THAT(runtime.DetectCodex(ctx), ErrorIs(error));
  EXPECT_THAT(runtime.InstallCodex(ctx, in, out, out), ErrorIs(error));
  EXPECT_THAT(runtime.UpdateCodex(ctx, in, out, out), ErrorIs(error));
  EXPECT_THAT(runtime.RunCodex(ctx, {"plugin", "list"}, in, out, out), ErrorIs(error));
  EXPECT_THAT(runtime.DetectCodexPlugin(ctx), ErrorIs(error));
  EXPECT_THAT(runtime.ListInstalledPlugins(ctx), ErrorIs(error));
  // The same writer served as output and error stream above, so this one check covers both.
  EXPECT_EQ(out.str(), "");
}

TEST_F(RuntimeTest, DetectCodex) {
  // A missing CLI is a success that holds nullopt, not an error.
  EXPECT_THAT(runtime_.DetectCodex(ctx_), HasValue(std::nullopt));

  // The doubled backslashes leave \n for the shell's printf to turn into newlines. The spaces in
  // front and the blank line behind must both be gone from Version.
  Tool("codex", "printf '  codex-cli 1.2.3\\n\\n'");
  EXPECT_THAT(runtime_.DetectCodex(ctx_),
              HasValue(CodexInfo{tools_.Join("codex"), "codex-cli 1.2.3"}));

  // Once codex is found, a failing version call is an error and no longer counts as "not
  // installed".
  Tool("codex", "printf 'boom' >&2; exit 2");
  EXPECT_THAT(runtime_.DetectCodex(ctx_), ErrorIs("check Codex version: exit status 2"));

  // A lookup failure other than "not found" is an error, not a missing CLI.
  ScopedEnv relative("PATH", "relative-dir");
  // A relative PATH entry is resolved against the working directory, so the test moves into tools_
  // for the call. The result is kept in a variable and the old directory restored before it is
  // checked, so that neither the matcher nor later tests run from inside the temporary directory.
  WriteFakeTool(tools_.Join("relative-dir"), "codex", "exit 0");
  const std::string previous = std::filesystem::current_path().string();
  std::filesystem::current_path(tools_.path());
  auto found = runtime_.DetectCodex(ctx_);
  std::filesystem::current_path(previous);
  EXPECT_THAT(
      found,
      ErrorIs(
          R"(find Codex CLI: exec: "codex": cannot run executable found relative to current directory)"));
}

TEST_F(RuntimeTest, DetectCodexPlugin) {
  // No codex script exists yet, so the call fails with the not-found code and gets the message
  // that tells the user what to do.
  EXPECT_THAT(runtime_.DetectCodexPlugin(ctx_),
              ErrorIs("codex CLI is not installed; run vorlan install first"));
  struct Case {
    std::string body;
    bool supported;
  };
  // The second case prints to the error stream only and still counts, so the captured output
  // includes that stream. The third shows that the match is case-sensitive.
  const Case cases[] = {
      {"printf 'Commands:\\n  marketplace  Manage\\n'", true},
      {"printf 'marketplace' >&2", true},
      {"printf 'Commands:\\n  Marketplace  Manage\\n'", false},
  };
  for (const Case& c : cases) {
    Tool("codex", c.body);
    EXPECT_THAT(runtime_.DetectCodexPlugin(ctx_), HasValue(c.supported)) << c.body;
  }
  // The word appears in the output, but the command fails, and the failure wins over the text.
  Tool("codex", "printf 'error: unrecognized subcommand marketplace'; exit 2");
  EXPECT_THAT(runtime_.DetectCodexPlugin(ctx_), ErrorIs("detect Codex plugin: exit status 2"));
}

TEST_F(RuntimeTest, ListInstalledPluginsReadsEntries) {
  // Member names match without regard to case, so "INSTALLED" and "PluginId" are read. The number
  // under "available" does no harm, because only the installed array is decoded.
  Tool("codex", PrintLiteral(R"( {"INSTALLED": [
      {"PluginId": " superpowers ", "NAME": "Superpowers", "marketplaceName": "dev",
       "version": null, "enabled": true},
      {"pluginId": "b@m", "name": null, "marketplacename": "m", "version": "1.0"},
      null
    ], "available": [{"pluginId": 7}]}
)"));
  // The null entry decodes as an empty one and is then refused.
  EXPECT_THAT(runtime_.ListInstalledPlugins(ctx_),
              ErrorIs("codex plugin list entry 3 has an empty pluginId"));

  // The second entry spells its ID member twice in different case, and the later value "b@m"
  // replaces "first". The null version and name come out as empty strings, and the spaces around
  // "superpowers" are trimmed.
  Tool("codex", PrintLiteral(R"({"installed": [
      {"PluginId": " superpowers ", "NAME": "Superpowers", "marketplaceName": "dev",
       "version": null, "enabled": true},
      {"pluginId": "first", "pluginid": "b@m", "name": null, "marketplacename": "m",
       "version": "1.0"}]})"));
  EXPECT_THAT(runtime_.ListInstalledPlugins(ctx_),
              HasValue(std::vector<InstalledPlugin>{{"superpowers", "Superpowers", "dev", ""},
                                                    {"b@m", "", "m", "1.0"}}));

  // The last member of a name wins even when an earlier spelling repeats;
  // invalid UTF-8 reads as U+FFFD.
  Tool("codex", PrintLiteral("{\"installed\": [{\"pluginId\": \"x\", \"PLUGINID\": \"y\", "
                             "\"pluginId\": \"z\", \"name\": \"n\xFF\"}]}"));
  EXPECT_THAT(runtime_.ListInstalledPlugins(ctx_),
              HasValue(std::vector<InstalledPlugin>{{"z", "n\xEF\xBF\xBD", "", ""}}));

  // An empty array is a valid answer, unlike the missing or null member in the failure cases.
  Tool("codex", PrintLiteral(R"({"installed": []})"));
  EXPECT_THAT(runtime_.ListInstalledPlugins(ctx_), HasValue(std::vector<InstalledPlugin>{}));

  // A number beyond the double range in a member nobody reads is skipped.
  Tool("codex", PrintLiteral(R"({"installed": [], "size": 1e400})"));
  EXPECT_THAT(runtime_.ListInstalledPlugins(ctx_), HasValue(std::vector<InstalledPlugin>{}));
}

TEST_F(RuntimeTest, ListInstalledPluginsFailures) {
  struct Case {
    std::string body;
    std::string error;
  };
  const std::string decode = "decode installed Codex plugins: ";
  // The cases run from a missing list, through malformed JSON and wrong types, to IDs that are
  // refused after decoding. Errors from the first two decoding steps carry the decode prefix;
  // those about a missing array or a bad ID do not. Offsets count bytes from 0: in {"installed":
  // []} x the closing brace is byte 16, the space 17 and the stray x 18. The warning case fails at
  // offset 0 because error output is captured ahead of the JSON.
  const Case cases[] = {
      {PrintLiteral(R"({"installed": null})"), "codex plugin list is missing the installed array"},
      {PrintLiteral(R"({"available": []})"), "codex plugin list is missing the installed array"},
      {PrintLiteral("null"), "codex plugin list is missing the installed array"},
      {"printf 'WARNING: proceeding\\n' >&2; " + PrintLiteral(R"({"installed": []})"),
       decode + R"(invalid character "W" at offset 0)"},
      {PrintLiteral(R"({"installed": []} x)"), decode + R"(invalid character "x" at offset 18)"},
      {PrintLiteral("{\"installed\": [\x1b"), decode + R"(invalid character "\x1b" at offset 15)"},
      {PrintLiteral(R"({"installed": [)"), decode + "unexpected end of JSON input"},
      {PrintLiteral(R"([])"), decode + "expected an object, found array"},
      {PrintLiteral(R"({"installed": {}})"),
       decode + R"(expected an array for "installed", found object)"},
      {PrintLiteral(R"({"installed": ["a"]})"),
       decode + "expected an object for entry 1, found string"},
      {PrintLiteral(R"({"installed": [{"pluginId": "a"}, {"pluginId": 1}]})"),
       decode + R"(expected a string for member "pluginId" of entry 2, found number)"},
      {PrintLiteral(R"({"installed": [{"pluginId": "a"}, {"pluginId": " a "}]})"),
       R"(codex plugin list contains duplicate pluginId "a")"},
      {PrintLiteral(R"({"installed": [{"pluginId": "a"}, {"pluginId": " \u3000 "}]})"),
       "codex plugin list entry 2 has an empty pluginId"},
      {PrintLiteral(R"({"installed": [{"pluginId": "a"}, {"name": "no id"}]})"),
       "codex plugin list entry 2 has an empty pluginId"},
      {PrintLiteral(R"({"installed": [{"pluginId": "a\u0007"}]})"),
       "codex plugin list entry 1 has a control character in pluginId"},
      // U+0085 is white space too; the control check comes first.
      {PrintLiteral(R"({"installed": [{"pluginId": "\u0085"}]})"),
       "codex plugin list entry 1 has a control character in pluginId"},
      {PrintLiteral(R"({"installed": [{"pluginId": "a"}, {"pluginId": " --marketplace=evil"}]})"),
       "codex plugin list entry 2 has a pluginId that looks like an option"},
      {"printf '{\"installed\": []}'; exit 1", "list installed Codex plugins: exit status 1"},
  };
  for (const Case& c : cases) {
    Tool("codex", c.body);
    EXPECT_THAT(runtime_.ListInstalledPlugins(ctx_), ErrorIs(c.error)) << c.body;
  }
}

TEST_F(RuntimeTest, InstallAndUpdateRunNpmWithTheCallersStreams) {
  // The script prints each argument followed by a bar, then echoes one line of its input, and
  // writes to the error stream. One run thus shows that the arguments and all three streams reach
  // npm.
  Tool("npm", "printf '%s|' \"$@\"; read line; printf 'in:%s' \"$line\"; printf 'progress' >&2");
  StringReader in("typed\n");
  StringWriter out, err;
  EXPECT_THAT(runtime_.InstallCodex(ctx_, in, out, err), IsOk());
  EXPECT_EQ(out.str(), "install|-g|@openai/codex@latest|in:typed");
  EXPECT_EQ(err.str(), "progress");

  StringReader again("");
  // The writer accumulates, so the install output has to be cleared before the update output can
  // be compared alone.
  out.clear();
  EXPECT_THAT(runtime_.UpdateCodex(ctx_, again, out, err), IsOk());
  // Update uses the same arguments as install; nothing follows "in:" because this reader is empty.
  EXPECT_EQ(out.str(), "install|-g|@openai/codex@latest|in:");

  Tool("npm", "exit 1");
  EXPECT_THAT(runtime_.InstallCodex(ctx_, in, out, err),
              ErrorIs("install Codex CLI: exit status 1"));
  EXPECT_THAT(runtime_.UpdateCodex(ctx_, in, out, err), ErrorIs("update Codex CLI: exit status 1"));
}

TEST_F(RuntimeTest, RunCodexForwardsArguments) {
  StringReader in("");
  StringWriter out, err;
  EXPECT_THAT(
      runtime_.RunCodex(ctx_, {"plugin", "list"}, in, out, err),
      ErrorIs(R"(run Codex plugin command: exec: "codex": executable file not found in $PATH)"));

  // Succeeds only when the third argument is exactly "ok", so one script serves both the passing
  // and the failing call. In the second call it is "x y", which gives exit status 5.
  Tool("codex", "printf '%s|' \"$@\"; [ \"$3\" = ok ] || exit 5");
  EXPECT_THAT(runtime_.RunCodex(ctx_, {"plugin", "add", "ok", "--json"}, in, out, err), IsOk());
  EXPECT_EQ(out.str(), "plugin|add|ok|--json|");
  EXPECT_THAT(runtime_.RunCodex(ctx_, {"plugin", "add", "x y"}, in, out, err),
              ErrorIs("run Codex plugin command: exit status 5"));
}

// The Codex CLI that the setup script installs, run for real.
class RealCodexTest : public ::testing::Test {
 protected:
  // home_ is declared first because three of the variables below are built from its path. With
  // CODEX_HOME and HOME inside a fresh directory, the CLI does not pick up the configuration of
  // whoever runs the tests, and the plugin list starts empty.
  RealCodexTest()
      : path_("PATH", std::string(VORLAN_CODEX_BIN_DIR) + ":/usr/local/bin:/usr/bin:/bin"),
        codex_home_("CODEX_HOME", home_.Join("codex")),
        home_env_("HOME", home_.path()),
        temp_dir_("TMPDIR", test_support::CodexTempDir(home_.path())) {
    std::filesystem::create_directories(home_.Join("codex"));
  }

  TempDir home_;
  ScopedEnv path_;
  ScopedEnv codex_home_;
  ScopedEnv home_env_;
  ScopedEnv temp_dir_;
  Runtime runtime_{os::NewOsExecutor()};
  Context ctx_ = Context::Background();
};

TEST_F(RealCodexTest, VersionPluginSupportAndEmptyList) {
  auto info = runtime_.DetectCodex(ctx_);
  // The two assertions guard the dereferences that follow: first that the call succeeded, then
  // that a CLI was found.
  ASSERT_THAT(info, IsOk());
  ASSERT_TRUE(info->has_value());
  EXPECT_EQ((*info)->Path, std::string(VORLAN_CODEX_BIN_DIR) + "/codex");
  // An exact version, so installing another CLI release for the tests means changing this line
  // too.
  EXPECT_EQ((*info)->Version, "codex-cli 0.177.3");

  EXPECT_THAT(runtime_.DetectCodexPlugin(ctx_), HasValue(true));
  EXPECT_THAT(runtime_.ListInstalledPlugins(ctx_), HasValue(std::vector<InstalledPlugin>{}));
}

}  // namespace
}  // namespace vorlan::app
