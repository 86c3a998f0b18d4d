#include "cli/run.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/reported_error.h"
#include "base/format.h"
#include "tests/support/matchers.h"

namespace vorlan::cli {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::ErrorIs;
using testing::IsOk;

constexpr std::string_view kHelp =
    "vorlan - Codex-only Mirap installer\n"
    "Usage:\n"
    "  vorlan [install] [--api-key KEY] [--model MODEL] [--plugin PRESET]...\n"
    "  vorlan update [--self]\n"
    "  vorlan doctor\n"
    "  vorlan restore [--latest]\n"
    "  vorlan uninstall [--yes]\n"
    "  vorlan version\n"
    "  vorlan plugin catalog [--json]\n"
    "  vorlan plugin install <PLUGIN> [--json]\n"
    "  vorlan plugin marketplace add <SOURCE> [--ref REF] [--sparse PATH]... [--json]\n"
    "  vorlan plugin marketplace list [--json]\n"
    "  vorlan plugin marketplace upgrade [NAME] [--json]\n"
    "  vorlan plugin marketplace remove <NAME> [--json]\n"
    "  vorlan plugin add <PLUGIN[@MARKETPLACE]> [--marketplace NAME] [--json]\n"
    "  vorlan plugin list [--available --json] [--marketplace NAME]\n"
    "  vorlan plugin remove <PLUGIN[@MARKETPLACE]> [--marketplace NAME] [--json]\n"
    "Plugin commands support --json; --available requires --json, and marketplace add "
    "supports repeated --sparse PATH.\n"
    "Running vorlan without arguments opens the interactive installer, including model and "
    "plugin management.\n";

// Records every call the front end makes beyond itself, in order.
struct Fakes {
  std::vector<std::string> calls;
  std::string executablePath = "/opt/vorlan/vorlan";
  std::string apiKeyEnv;
  std::string checkEnv;    // VORLAN_REPLACEMENT_CHECK
  std::string statusText;  // what the earlier-update report prints
  Status workflowResult = Ok();
  // What the workflow prints on each stream before it returns, if anything.
  std::string workflowOut;
  std::string workflowErrOut;

  std::vector<std::string> replacementArgs;
  std::string statusPath;
  std::optional<app::InstallOptions> install;
  std::optional<app::PluginOptions> plugin;
  std::optional<app::UpdateOptions> update;
  std::optional<app::RestoreOptions> restore;
  std::optional<app::UninstallOptions> uninstall;
  std::string version = "unset";
  const Reader* workflowInput = nullptr;
  bool backgroundContext = false;

  const os::OsFile* console = nullptr;  // what the console fake opened

  EntryPoints entryPoints() {
    auto record = [this](const Context& ctx, const app::Dependencies& deps, std::string name) {
      calls.push_back(std::move(name));
      version = deps.Version;
      workflowInput = deps.In;
      // Reading shows a console closed before the workflow ran (under ASan).
      if (deps.In != nullptr) std::ignore = deps.In->Read({});
      backgroundContext = ctx.Err().has_value() && !ctx.Deadline();
      print(OrDiscard(deps.Out), OrDiscard(deps.Err));
      return workflowResult;
    };
    return EntryPoints{
        .programName = "./vorlan",
        .version = "v0.2.0",
        .executablePath = [this] { return executablePath; },
        .getEnv =
            [this](std::string_view name) {
              if (name == "VORLAN_REPLACEMENT_CHECK") return checkEnv;
              return name == "MIRAP_API_KEY" ? apiKeyEnv : std::string();
            },
        .runReplacementCommand =
            [this](const Context&, std::span<const std::string> args, Writer& out, Writer& err) {
              calls.push_back("replace");
              replacementArgs.assign(args.begin(), args.end());
              print(out, err);
              return workflowResult;
            },
        .consumeReplacementStatuses =
            [this](std::string_view path, Writer& out) {
              calls.push_back("status");
              statusPath = path;
              if (!statusText.empty()) std::ignore = out.Write(statusText);
            },
        .openConsoleInput =
            [this](os::OsFile&) {
              calls.push_back("console");
              auto file = std::make_unique<os::OsFile>(-1, os::OsFile::Ownership::kBorrowed);
              console = file.get();
              return os::ConsoleInput::Own(std::move(file));
            },
        .newDependencies =
            [this](os::OsFile* in, Writer* out, Writer* err) {
              calls.push_back("deps");
              app::Dependencies deps;
              deps.In = in;
              deps.Out = out;
              deps.Err = err;
              return deps;
            },
        .install =
            [this, record](const Context& ctx, const app::InstallOptions& options,
                           const app::Dependencies& deps) {
              install = options;
              return record(ctx, deps, "install");
            },
        .doctor = [record](const Context& ctx,
                           const app::Dependencies& deps) { return record(ctx, deps, "doctor"); },
        .plugin =
            [this, record](const Context& ctx, const app::PluginOptions& options,
                           const app::Dependencies& deps) {
              plugin = options;
              return record(ctx, deps, "plugin");
            },
        .update =
            [this, record](const Context& ctx, const app::UpdateOptions& options,
                           const app::Dependencies& deps) {
              update = options;
              return record(ctx, deps, "update");
            },
        .restore =
            [this, record](const Context& ctx, const app::RestoreOptions& options,
                           const app::Dependencies& deps) {
              restore = options;
              return record(ctx, deps, "restore");
            },
        .uninstall =
            [this, record](const Context& ctx, const app::UninstallOptions& options,
                           const app::Dependencies& deps) {
              uninstall = options;
              return record(ctx, deps, "uninstall");
            },
    };
  }

  // As the workflows print: write errors are dropped.
  void print(Writer& out, Writer& err) const {
    if (!workflowOut.empty()) std::ignore = out.Write(workflowOut);
    if (!workflowErrOut.empty()) std::ignore = err.Write(workflowErrOut);
  }
};

struct Outcome {
  Status status;
  std::string out;
  std::string err;
};

Outcome RunWith(Fakes& fakes, const std::vector<std::string>& args) {
  StringWriter out;
  StringWriter err;
  Status status = run(args, os::OsFile::Stdin(), out, err, fakes.entryPoints());
  return {std::move(status), out.str(), err.str()};
}

TEST(RunTest, AnswersHelpAndVersionWithoutParsingOrCollaborators) {
  struct Case {
    std::vector<std::string> args;
    std::string_view want;
  };
  const Case cases[] = {
      {{"help"}, kHelp},
      {{"-h"}, kHelp},
      {{"--help"}, kHelp},
      {{"help", "--help"}, kHelp},
      {{"doctor", "--help"}, kHelp},
      {{"version", "-h"}, kHelp},
      {{"restore", "--help"}, kHelp},
      {{"install", "--api-key", "--help"}, kHelp},
      {{"--api-key", "k", "--bogus", "-h"}, kHelp},
      {{"plugin", "install", "x", "-h"}, kHelp},
      {{"uninstall", "--yes", "extra", "--help"}, kHelp},
      {{"-v"}, "vorlan v0.2.0\n"},
      {{"--version"}, "vorlan v0.2.0\n"},
      {{"version"}, "vorlan v0.2.0\n"},
  };
  for (const Case& c : cases) {
    Fakes fakes;
    const Outcome outcome = RunWith(fakes, c.args);
    EXPECT_THAT(outcome.status, IsOk()) << ::testing::PrintToString(c.args);
    EXPECT_EQ(outcome.out, c.want) << ::testing::PrintToString(c.args);
    EXPECT_EQ(outcome.err, "");
    EXPECT_THAT(fakes.calls, ElementsAre("status")) << ::testing::PrintToString(c.args);
  }
}

TEST(RunTest, RefusesBadCommandLinesBeforeBuildingAnything) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"help", "doctor"}, R"(unknown argument "doctor")"},
      {{"version", "x"}, R"(unknown argument "x")"},
      {{"-v", "x"}, R"(unknown argument "x")"},
      {{"--version", "--json"}, R"(unknown argument "--json")"},
      {{"foo", "--help"}, R"(unknown command "foo")"},
      {{"", "--help"}, R"(unknown command "")"},
      {{""}, R"(unknown command "")"},
      {{"-x"}, R"(unknown argument "-x")"},
      {{"--yes"}, R"(unknown argument "--yes")"},
      {{"doctor", "now"}, R"(unknown argument "now")"},
      {{"restore", "--latest", "--latest"}, R"(unknown argument "--latest" for restore)"},
      {{"uninstall", "--force"}, R"(unknown argument "--force" for uninstall)"},
      {{"update", "--self", "--self"}, R"(unknown argument "--self" for update)"},
      {{"plugin"}, "plugin command is required"},
      {{"install", "--model"}, "flag needs an argument: --model"},
  };
  for (const Case& c : cases) {
    Fakes fakes;
    const Outcome outcome = RunWith(fakes, c.args);
    EXPECT_THAT(outcome.status, ErrorIs(c.message)) << ::testing::PrintToString(c.args);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    EXPECT_THAT(fakes.calls, ElementsAre("status")) << ::testing::PrintToString(c.args);
  }
}

TEST(RunTest, DispatchesEachCommandWithFreshCollaborators) {
  struct Case {
    std::vector<std::string> args;
    std::string workflow;
  };
  const Case cases[] = {
      {{"doctor"}, "doctor"},   {{"plugin", "list"}, "plugin"}, {{"update"}, "update"},
      {{"restore"}, "restore"}, {{"uninstall"}, "uninstall"},
  };
  for (const Case& c : cases) {
    Fakes fakes;
    const Outcome outcome = RunWith(fakes, c.args);
    EXPECT_THAT(outcome.status, IsOk());
    EXPECT_THAT(fakes.calls, ElementsAre("status", "deps", c.workflow));
    EXPECT_TRUE(fakes.backgroundContext) << c.workflow;
    EXPECT_EQ(fakes.workflowInput, &os::OsFile::Stdin()) << c.workflow;
    // Only the update workflow learns the running version.
    EXPECT_EQ(fakes.version, c.workflow == "update" ? "v0.2.0" : "") << c.workflow;
  }
}

TEST(RunTest, HandsTheParsedOptionsToTheWorkflow) {
  Fakes fakes;
  ASSERT_THAT(RunWith(fakes, {"plugin", "--json", "add", "p", "--marketplace", "m"}).status,
              IsOk());
  EXPECT_EQ(
      fakes.plugin,
      (app::PluginOptions{
          .Action = app::PluginCommand::kAdd, .Selector = "p", .Marketplace = "m", .JSON = true}));
  ASSERT_THAT(RunWith(fakes, {"update", "--self"}).status, IsOk());
  EXPECT_EQ(fakes.update, app::UpdateOptions{.Self = true});
  ASSERT_THAT(RunWith(fakes, {"restore", "--latest"}).status, IsOk());
  EXPECT_EQ(fakes.restore, app::RestoreOptions{.Latest = true});
  ASSERT_THAT(RunWith(fakes, {"uninstall", "--yes"}).status, IsOk());
  EXPECT_EQ(fakes.uninstall, app::UninstallOptions{.Yes = true});
  ASSERT_THAT(RunWith(fakes, {"uninstall"}).status, IsOk());
  EXPECT_EQ(fakes.uninstall, app::UninstallOptions{.Yes = false});
}

TEST(RunTest, ReturnsTheWorkflowErrorUnchanged) {
  Fakes fakes;
  fakes.workflowResult =
      app::NewReportedError(Error::WithCode(ErrorCode::kNotFound, "codex missing"));
  const Outcome outcome = RunWith(fakes, {"doctor"});
  ASSERT_THAT(outcome.status, ErrorIs("codex missing"));
  EXPECT_TRUE(app::IsReportedError(outcome.status.error()));
  EXPECT_TRUE(Is(outcome.status.error(), ErrorCode::kNotFound));
}

TEST(RunTest, CommandsThisVersionLacksFailWithoutBuildingCollaborators) {
  Fakes fakes;
  EntryPoints entry = fakes.entryPoints();
  entry.plugin = {};
  entry.update = {};
  StringWriter out;
  const std::vector<std::string> plugin = {"plugin", "list"};
  EXPECT_THAT(run(plugin, os::OsFile::Stdin(), out, out, entry),
              ErrorIs("vorlan plugin is not available in this version"));
  const std::vector<std::string> update = {"update", "--self"};
  EXPECT_THAT(run(update, os::OsFile::Stdin(), out, out, entry),
              ErrorIs("vorlan update is not available in this version"));
  // Their arguments are still checked first.
  const std::vector<std::string> badUpdate = {"update", "x"};
  EXPECT_THAT(run(badUpdate, os::OsFile::Stdin(), out, out, entry),
              ErrorIs(R"(unknown argument "x" for update)"));
  EXPECT_THAT(fakes.calls, ElementsAre("status", "status", "status"));
  EXPECT_EQ(out.str(), "");
}

TEST(RunTest, TheReplacementCommandBypassesEverythingElse) {
  Fakes fakes;
  fakes.statusText = "earlier update finished\n";
  const Outcome outcome = RunWith(fakes, {"__self-replace", "--help", "x"});
  EXPECT_THAT(outcome.status, IsOk());
  EXPECT_THAT(fakes.calls, ElementsAre("replace"));
  EXPECT_THAT(fakes.replacementArgs, ElementsAre("--help", "x"));
  EXPECT_EQ(outcome.out, "");

  fakes.workflowResult = Error("helper failed");
  EXPECT_THAT(RunWith(fakes, {"__self-replace"}).status, ErrorIs("helper failed"));
  EXPECT_TRUE(fakes.replacementArgs.empty());
}

TEST(RunTest, ReportsAnEarlierUpdateFirst) {
  Fakes fakes;
  fakes.statusText = "earlier update finished\n";
  EXPECT_EQ(RunWith(fakes, {"--version"}).out, "earlier update finished\nvorlan v0.2.0\n");
  EXPECT_EQ(RunWith(fakes, {"doctor", "-h"}).out, "earlier update finished\n" + std::string(kHelp));
  EXPECT_EQ(fakes.statusPath, "/opt/vorlan/vorlan");

  fakes.executablePath = "";
  EXPECT_EQ(RunWith(fakes, {"foo"}).out, "earlier update finished\n");
  EXPECT_EQ(fakes.statusPath, "./vorlan");
}

// The run that checks a new executable leaves the reports to the user's
// next start.
TEST(RunTest, TheCheckOfANewExecutableReportsNothing) {
  Fakes fakes;
  fakes.statusText = "earlier update finished\n";
  fakes.checkEnv = "1";
  EXPECT_EQ(RunWith(fakes, {"version"}).out, "vorlan v0.2.0\n");
  EXPECT_THAT(fakes.calls, ::testing::Not(::testing::Contains("status")));
}

// Output meant for a JSON reader gets nothing of ours before it.
TEST(RunTest, ReportsAnEarlierUpdateOnTheErrorStreamBeforeJSON) {
  struct Case {
    std::vector<std::string> args;
    bool onErrorStream;
  };
  const Case cases[] = {
      {{"plugin", "catalog", "--json"}, true},
      {{"plugin", "list", "--available", "--json"}, true},
      {{"plugin", "catalog"}, false},
      {{"plugin", "catalog", "--json", "--help"}, false},
      {{"plugin", "catalog", "--json", "--bogus"}, false},
      {{"doctor"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Fakes fakes;
    fakes.statusText = "earlier update finished\n";
    const Outcome outcome = RunWith(fakes, c.args);
    const std::string& report = c.onErrorStream ? outcome.err : outcome.out;
    const std::string& other = c.onErrorStream ? outcome.out : outcome.err;
    EXPECT_THAT(report, ::testing::StartsWith("earlier update finished\n"));
    EXPECT_THAT(other, ::testing::Not(::testing::HasSubstr("earlier update finished")));
  }
}

class FailingWriter final : public Writer {
 public:
  Status Write(std::string_view) override { return Error("write /dev/stdout: broken pipe"); }
};

TEST(RunTest, AFailedHelpOrVersionWriteIsAnError) {
  Fakes fakes;
  FailingWriter out;
  StringWriter err;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"version"}}) {
    EXPECT_THAT(run(args, os::OsFile::Stdin(), out, err, fakes.entryPoints()),
                ErrorIs("write /dev/stdout: broken pipe"));
  }
}

// Fails its first `failures` writes with `message` and keeps the rest.
class FullDevice final : public Writer {
 public:
  explicit FullDevice(std::string message, int failures = 1 << 30)
      : message_(std::move(message)), failures_(failures) {}
  Status Write(std::string_view data) override {
    if (failures_ > 0) {
      --failures_;
      return Error(message_);
    }
    kept_.append(data);
    return Ok();
  }
  const std::string& kept() const { return kept_; }

 private:
  std::string message_;
  int failures_;
  std::string kept_;
};

TEST(RunTest, OutputThatWasLostFailsTheRunAfterTheWork) {
  const std::string outLost = "write /dev/stdout: no space left on device";
  const std::string errLost = "write /dev/stderr: no space left on device";
  const Error reported = app::NewReportedError(Error("node.js 20 or newer is required"));
  enum class Lost { kOut, kErr, kBoth };
  struct Case {
    std::vector<std::string> args;
    std::string ran;  // the fake that did the work
    Status workflowResult;
    Lost lost;
    std::string want;
    bool reported = false;  // whether the front end still prints nothing
  };
  const Case cases[] = {
      {{"doctor"}, "doctor", Ok(), Lost::kOut, outLost},
      {{"--api-key", "k", "--model", "m"}, "install", Ok(), Lost::kOut, outLost},
      {{"uninstall", "--yes"}, "uninstall", Ok(), Lost::kBoth, outLost},
      {{"__self-replace", "a"}, "replace", Ok(), Lost::kOut, outLost},
      {{"restore", "--latest"}, "restore", Ok(), Lost::kErr, errLost},
      // The report that a reported error counts on went with the output.
      {{"doctor"}, "doctor", reported, Lost::kOut, outLost},
      // It reached the user when only the error stream was lost.
      {{"doctor"}, "doctor", reported, Lost::kErr, "node.js 20 or newer is required", true},
      // A workflow's own failure says best what went wrong.
      {{"uninstall", "--yes"},
       "uninstall",
       Error("remove profile: denied"),
       Lost::kBoth,
       "remove profile: denied"},
  };
  for (const Case& c : cases) {
    const std::string label = ::testing::PrintToString(c.args) + " " + c.want;
    Fakes fakes;
    fakes.workflowResult = c.workflowResult;
    fakes.workflowOut = "report\n";
    fakes.workflowErrOut = "notice\n";
    FullDevice failingOut(outLost), failingErr(errLost);
    StringWriter keptOut, keptErr;
    Writer& out = c.lost == Lost::kErr ? static_cast<Writer&>(keptOut) : failingOut;
    Writer& err = c.lost == Lost::kOut ? static_cast<Writer&>(keptErr) : failingErr;

    const Status status = run(c.args, os::OsFile::Stdin(), out, err, fakes.entryPoints());

    EXPECT_THAT(status, ErrorIs(c.want)) << label;
    if (!status) {
      EXPECT_EQ(app::IsReportedError(status.error()), c.reported) << label;
    }
    // The work was done all the same.
    EXPECT_EQ(fakes.calls.back(), c.ran) << label;
  }
}

TEST(RunTest, TheFirstLostWriteCountsEvenWhenLaterOnesGetThrough) {
  Fakes fakes;
  fakes.statusText = "earlier update finished\n";
  fakes.workflowOut = "report\n";
  FullDevice out("write /dev/stdout: resource temporarily unavailable", 1);
  StringWriter err;
  EXPECT_THAT(
      run(std::vector<std::string>{"doctor"}, os::OsFile::Stdin(), out, err, fakes.entryPoints()),
      ErrorIs("write /dev/stdout: resource temporarily unavailable"));
  EXPECT_EQ(out.kept(), "report\n");
}

TEST(RunInstallTest, AsksAtTheConsoleOnlyWithoutAKey) {
  enum class Answers { kConsole, kInput };
  struct Case {
    std::vector<std::string> args;
    std::string env;
    Answers answers;
    app::InstallOptions want;
  };
  const Case cases[] = {
      {{}, "", Answers::kConsole, {.Interactive = true}},
      // An empty line is interactive even with a key in the environment.
      {{}, "sk-env", Answers::kConsole, {.Interactive = true}},
      {{"install"}, "", Answers::kConsole, {}},
      {{"install"}, "sk-env", Answers::kInput, {}},
      {{"install"}, "  ", Answers::kInput, {}},
      {{"--api-key", "sk-flag", "--model", "m"},
       "",
       Answers::kInput,
       {.APIKeyFlag = "sk-flag", .Model = "m"}},
      {{"install", "--model", "m", "--plugin", "a", "--plugin", "a"},
       "",
       Answers::kConsole,
       {.Model = "m", .PluginIDs = {"a", "a"}}},
  };
  for (const Case& c : cases) {
    Fakes fakes;
    fakes.apiKeyEnv = c.env;
    const Outcome outcome = RunWith(fakes, c.args);
    const std::string label = ::testing::PrintToString(c.args) + " env=" + c.env;
    EXPECT_THAT(outcome.status, IsOk()) << label;
    EXPECT_EQ(fakes.install, c.want) << label;
    EXPECT_TRUE(fakes.backgroundContext) << label;
    if (c.answers == Answers::kConsole) {
      EXPECT_THAT(fakes.calls, ElementsAre("status", "console", "deps", "install")) << label;
      EXPECT_EQ(fakes.workflowInput, fakes.console) << label;
    } else {
      EXPECT_THAT(fakes.calls, ElementsAre("status", "deps", "install")) << label;
      EXPECT_EQ(fakes.workflowInput, &os::OsFile::Stdin()) << label;
    }
  }
}

TEST(RunInstallTest, AFailedWorkflowReadsFromTheConsoleToo) {
  Fakes fakes;
  fakes.workflowResult = Error("write profile: disk full");
  EXPECT_THAT(RunWith(fakes, {}).status, ErrorIs("write profile: disk full"));
  EXPECT_THAT(fakes.calls, ElementsAre("status", "console", "deps", "install"));
  EXPECT_EQ(fakes.workflowInput, fakes.console);
}

TEST(WriteRunErrorTest, PrintsTheMessageUnlessAlreadyShown) {
  struct Case {
    Status status;
    std::string want;
  };
  const Case cases[] = {
      {Ok(), ""},
      {Error(R"(unknown command "foo")"), "unknown command \"foo\"\n"},
      {Errorf("install: %w", Error("disk full")), "install: disk full\n"},
      // A reason phrase or a child's words, as the server or the child sent them.
      {Error("fetch plugin catalog: HTTP 500 \x1b]0;t\x07\u202eok"),
       R"(fetch plugin catalog: HTTP 500 \x1b]0;t\a\u202eok)"
       "\n"},
      {app::NewReportedError(Error("shown already")), ""},
      {Errorf("doctor: %w", app::NewReportedError(Error("shown already"))), ""},
      {app::NewReportedError(std::nullopt), ""},
  };
  for (const Case& c : cases) {
    StringWriter out;
    writeRunError(out, c.status);
    EXPECT_EQ(out.str(), c.want);
  }
}

}  // namespace
}  // namespace vorlan::cli
