/*
 * Drives runProgram, and through it the start of the install workflow, with fakes in place of the
 * entry points; writeRunError is called directly. Fakes logs the calls that do work, by name and
 * in order, and keeps what they were given, so a test can check both that the right workflow ran
 * and that nothing else did. RunWith captures the two output streams as strings, while the tests
 * of lost output bring writers that fail. The entry points point back to their Fakes, which
 * therefore has to outlive the run.
 */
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

using test_support::ErrorIs;
using test_support::IsOk;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Written out in full instead of taken from printHelp, so a change to the help text has to be made
// here as well. Adjacent literals join into one string: the two closing sentences are each split
// over two literals, but each prints as a single line.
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
  // Looking up the executable path or an environment variable is not logged, so a list such as
  // status, deps, doctor holds only the calls with an effect. It is not cleared between runs that
  // share one Fakes.
  std::vector<std::string> Calls;
  // Set to empty, it makes the front end fall back to ProgramName, "./vorlan" here.
  std::string ExecutablePath = "/opt/vorlan/vorlan";
  // The key variable as the front end sees it; empty is the same as not set.
  std::string APIKeyEnv;
  std::string CheckEnv;    // VORLAN_REPLACEMENT_CHECK
  std::string StatusText;  // what the earlier-update report prints
  // Shared by the workflow fakes and the replacement command, so one setting makes whichever runs
  // fail.
  Status WorkflowResult = Ok();
  // What the workflow prints on each stream before it returns, if anything.
  std::string WorkflowOut;
  std::string WorkflowErrOut;

  // What follows the __self-replace word, without the word itself.
  std::vector<std::string> ReplacementArgs;
  // The path the earlier-update report was asked for, after a fallback to the program name if
  // there was one.
  std::string StatusPath;
  // Each record is empty until its workflow has run, so comparing it with the expected options
  // also fails when the workflow was never reached.
  std::optional<app::InstallOptions> Install;
  std::optional<app::PluginOptions> Plugin;
  std::optional<app::UpdateOptions> Update;
  std::optional<app::RestoreOptions> Restore;
  std::optional<app::UninstallOptions> Uninstall;
  // Differs from the empty version that most workflows are given, so a workflow that never ran
  // cannot pass for one that got no version.
  std::string Version = "unset";
  // Meant for comparing addresses after the run, not for reading: a console file is gone by then.
  const Reader* WorkflowInput = nullptr;
  bool BackgroundContext = false;

  const os::OsFile* Console = nullptr;  // what the console fake opened

  // The callbacks capture this object by pointer. A field changed after the call still takes
  // effect, and a Fakes that is destroyed or moved leaves them dangling.
  EntryPoints AsEntryPoints() {
    // The common end of the six workflow fakes, which first store their options if they take some.
    // Nothing logs after it in a run, so the last entry of Calls names the workflow.
    auto record = [this](const Context& ctx, const app::Dependencies& deps, std::string name) {
      Calls.push_back(std::move(name));
      Version = deps.Version;
      WorkflowInput = deps.In;
      // Reading shows a console closed before the workflow ran (under ASan).
      if (deps.In != nullptr) std::ignore = deps.In->Read({});
      BackgroundContext = ctx.Err().has_value() && !ctx.Deadline();
      Print(OrDiscard(deps.Out), OrDiscard(deps.Err));
      return WorkflowResult;
    };
    return EntryPoints{
        .ProgramName = "./vorlan",
        .Version = "v0.2.0",
        .ExecutablePath = [this] { return ExecutablePath; },
        .GetEnv =
            [this](std::string_view name) {
              if (name == "VORLAN_REPLACEMENT_CHECK") return CheckEnv;
              // Other names give an empty string, as if they were not set.
              return name == "MIRAP_API_KEY" ? APIKeyEnv : std::string();
            },
        .RunReplacementCommand =
            [this](const Context&, std::span<const std::string> args, Writer& out, Writer& err) {
              Calls.push_back("replace");
              // Replaces what an earlier run left, so a run without arguments leaves the list
              // empty.
              ReplacementArgs.assign(args.begin(), args.end());
              Print(out, err);
              return WorkflowResult;
            },
        .ConsumeReplacementStatuses =
            [this](std::string_view path, Writer& out) {
              Calls.push_back("status");
              StatusPath = path;
              // An empty text makes no write at all, so in a test with a failing writer the report
              // is not what trips it.
              if (!StatusText.empty()) std::ignore = out.Write(StatusText);
            },
        .OpenConsoleInput =
            [this](os::OsFile&) {
              Calls.push_back("console");
              // Descriptor -1 keeps the tests off a real terminal; the file is told from Stdin by
              // its address.
              auto file = std::make_unique<os::OsFile>(-1, os::OsFile::Ownership::kBorrowed);
              // Taken before the move on the next line, which leaves `file` null.
              Console = file.get();
              return os::ConsoleInput::Own(std::move(file));
            },
        .NewDependencies =
            [this](os::OsFile* in, Writer* out, Writer* err) {
              Calls.push_back("deps");
              // Version keeps its default here, so a version seen in a workflow was put there by
              // the front end.
              app::Dependencies deps;
              deps.In = in;
              deps.Out = out;
              deps.Err = err;
              return deps;
            },
        .Install =
            [this, record](const Context& ctx, const app::InstallOptions& options,
                           const app::Dependencies& deps) {
              Install = options;
              return record(ctx, deps, "install");
            },
        .Doctor = [record](const Context& ctx,
                           const app::Dependencies& deps) { return record(ctx, deps, "doctor"); },
        .Plugin =
            [this, record](const Context& ctx, const app::PluginOptions& options,
                           const app::Dependencies& deps) {
              Plugin = options;
              return record(ctx, deps, "plugin");
            },
        .Update =
            [this, record](const Context& ctx, const app::UpdateOptions& options,
                           const app::Dependencies& deps) {
              Update = options;
              return record(ctx, deps, "update");
            },
        .Restore =
            [this, record](const Context& ctx, const app::RestoreOptions& options,
                           const app::Dependencies& deps) {
              Restore = options;
              return record(ctx, deps, "restore");
            },
        .Uninstall =
            [this, record](const Context& ctx, const app::UninstallOptions& options,
                           const app::Dependencies& deps) {
              Uninstall = options;
              return record(ctx, deps, "uninstall");
            },
    };
  }

  // As the workflows print: write errors are dropped.
  void Print(Writer& out, Writer& err) const {
    if (!WorkflowOut.empty()) std::ignore = out.Write(WorkflowOut);
    if (!WorkflowErrOut.empty()) std::ignore = err.Write(WorkflowErrOut);
  }
};

struct Outcome {
  Status status;
  std::string out;
  std::string err;
};

// Runs one command line with both streams captured. The entry points are built anew, but `fakes`
// carries over: a second run with the same object adds to Calls and overwrites the records.
Outcome RunWith(Fakes& fakes, const std::vector<std::string>& args) {
  StringWriter out;
  StringWriter err;
  Status status = runProgram(args, os::OsFile::Stdin(), out, err, fakes.AsEntryPoints());
  return {std::move(status), out.str(), err.str()};
}

TEST(RunTest, AnswersHelpAndVersionWithoutParsingOrCollaborators) {
  struct Case {
    std::vector<std::string> args;
    std::string_view want;
  };
  // For a known command, -h or --help wins over the rest of the line. The unknown --bogus is not
  // reported, and install --api-key --help prints the help instead of taking --help as the key.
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
    // A new object for each row, so that Calls holds this run alone.
    Fakes fakes;
    const Outcome outcome = RunWith(fakes, c.args);
    EXPECT_THAT(outcome.status, IsOk()) << ::testing::PrintToString(c.args);
    EXPECT_EQ(outcome.out, c.want) << ::testing::PrintToString(c.args);
    EXPECT_EQ(outcome.err, "");
    // The earlier-update report comes before the answer; with no "deps" after it, nothing was
    // built for a workflow.
    EXPECT_THAT(fakes.Calls, ElementsAre("status")) << ::testing::PrintToString(c.args);
  }
}

TEST(RunTest, RefusesBadCommandLinesBeforeBuildingAnything) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // A help flag does not rescue an unknown word, so foo --help is still an error. help and version
  // take no arguments of their own, and --yes alone is read as an option of install, which does
  // not know it.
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
    // The report is made before the line is refused, so "status" is there even for a faulty one.
    EXPECT_THAT(fakes.Calls, ElementsAre("status")) << ::testing::PrintToString(c.args);
  }
}

TEST(RunTest, DispatchesEachCommandWithFreshCollaborators) {
  struct Case {
    std::vector<std::string> args;
    std::string workflow;
  };
  // install is left out because it chooses its input; the RunInstallTest cases cover it.
  const Case cases[] = {
      {{"doctor"}, "doctor"},   {{"plugin", "list"}, "plugin"}, {{"update"}, "update"},
      {{"restore"}, "restore"}, {{"uninstall"}, "uninstall"},
  };
  for (const Case& c : cases) {
    Fakes fakes;
    const Outcome outcome = RunWith(fakes, c.args);
    EXPECT_THAT(outcome.status, IsOk());
    EXPECT_THAT(fakes.Calls, ElementsAre("status", "deps", c.workflow));
    EXPECT_TRUE(fakes.BackgroundContext) << c.workflow;
    // These workflows get the process input itself, with no console opened in between.
    EXPECT_EQ(fakes.WorkflowInput, &os::OsFile::Stdin()) << c.workflow;
    // Only the update workflow learns the running version.
    EXPECT_EQ(fakes.Version, c.workflow == "update" ? "v0.2.0" : "") << c.workflow;
  }
}

TEST(RunTest, HandsTheParsedOptionsToTheWorkflow) {
  // One object serves the five runs: each workflow has its own record, and the last run overwrites
  // what the first uninstall left.
  Fakes fakes;
  ASSERT_THAT(RunWith(fakes, {"plugin", "--json", "add", "p", "--marketplace", "m"}).status,
              IsOk());
  EXPECT_EQ(
      fakes.Plugin,
      (app::PluginOptions{
          .Action = app::PluginCommand::kAdd, .Selector = "p", .Marketplace = "m", .JSON = true}));
  ASSERT_THAT(RunWith(fakes, {"update", "--self"}).status, IsOk());
  EXPECT_EQ(fakes.Update, app::UpdateOptions{.Self = true});
  ASSERT_THAT(RunWith(fakes, {"restore", "--latest"}).status, IsOk());
  EXPECT_EQ(fakes.Restore, app::RestoreOptions{.Latest = true});
  ASSERT_THAT(RunWith(fakes, {"uninstall", "--yes"}).status, IsOk());
  EXPECT_EQ(fakes.Uninstall, app::UninstallOptions{.Yes = true});
  // Run again without --yes, to show that the flag is what sets the option.
  ASSERT_THAT(RunWith(fakes, {"uninstall"}).status, IsOk());
  EXPECT_EQ(fakes.Uninstall, app::UninstallOptions{.Yes = false});
}

TEST(RunTest, ReturnsTheWorkflowErrorUnchanged) {
  Fakes fakes;
  // Carries both a code and the already-reported mark, so the checks below show that neither is
  // lost on the way back.
  fakes.WorkflowResult =
      app::NewReportedError(Error::WithCode(ErrorCode::kNotFound, "codex missing"));
  const Outcome outcome = RunWith(fakes, {"doctor"});
  // Has to stop the test on a success, as the next lines read the error of the status.
  ASSERT_THAT(outcome.status, ErrorIs("codex missing"));
  EXPECT_TRUE(app::IsReportedError(outcome.status.error()));
  EXPECT_TRUE(Is(outcome.status.error(), ErrorCode::kNotFound));
}

TEST(RunTest, CommandsThisVersionLacksFailWithoutBuildingCollaborators) {
  Fakes fakes;
  EntryPoints entry = fakes.AsEntryPoints();
  // An empty function is how the front end sees a workflow that this version lacks; the other
  // entry points stay usable.
  entry.Plugin = {};
  entry.Update = {};
  StringWriter out;
  const std::vector<std::string> plugin = {"plugin", "list"};
  EXPECT_THAT(runProgram(plugin, os::OsFile::Stdin(), out, out, entry),
              ErrorIs("vorlan plugin is not available in this version"));
  const std::vector<std::string> update = {"update", "--self"};
  EXPECT_THAT(runProgram(update, os::OsFile::Stdin(), out, out, entry),
              ErrorIs("vorlan update is not available in this version"));
  // Their arguments are still checked first.
  const std::vector<std::string> badUpdate = {"update", "x"};
  EXPECT_THAT(runProgram(badUpdate, os::OsFile::Stdin(), out, out, entry),
              ErrorIs(R"(unknown argument "x" for update)"));
  // One report for each of the three runs and no "deps", so each refusal came before anything was
  // built.
  EXPECT_THAT(fakes.Calls, ElementsAre("status", "status", "status"));
  EXPECT_EQ(out.str(), "");
}

TEST(RunTest, TheReplacementCommandBypassesEverythingElse) {
  Fakes fakes;
  // Set although no report is expected: if one were made, it would show in the output checked
  // below.
  fakes.StatusText = "earlier update finished\n";
  // --help behind the replacement word is handed on like a plain argument; if help were looked for
  // first, this run would print it.
  const Outcome outcome = RunWith(fakes, {"__self-replace", "--help", "x"});
  EXPECT_THAT(outcome.status, IsOk());
  EXPECT_THAT(fakes.Calls, ElementsAre("replace"));
  EXPECT_THAT(fakes.ReplacementArgs, ElementsAre("--help", "x"));
  EXPECT_EQ(outcome.out, "");

  fakes.WorkflowResult = Error("helper failed");
  EXPECT_THAT(RunWith(fakes, {"__self-replace"}).status, ErrorIs("helper failed"));
  // The word came alone this time, so the arguments of the run before are gone.
  EXPECT_TRUE(fakes.ReplacementArgs.empty());
}

TEST(RunTest, ReportsAnEarlierUpdateFirst) {
  Fakes fakes;
  fakes.StatusText = "earlier update finished\n";
  // The joined string fixes the order: the report's line, then the answer.
  EXPECT_EQ(RunWith(fakes, {"--version"}).out, "earlier update finished\nvorlan v0.2.0\n");
  EXPECT_EQ(RunWith(fakes, {"doctor", "-h"}).out, "earlier update finished\n" + std::string(kHelp));
  EXPECT_EQ(fakes.StatusPath, "/opt/vorlan/vorlan");

  // Without a path the report is asked for under the name the program was started by.
  fakes.ExecutablePath = "";
  // The unknown command prints nothing itself, so the report is the whole output.
  EXPECT_EQ(RunWith(fakes, {"foo"}).out, "earlier update finished\n");
  EXPECT_EQ(fakes.StatusPath, "./vorlan");
}

// The run that checks a new executable leaves the reports to the user's
// next start.
TEST(RunTest, TheCheckOfANewExecutableReportsNothing) {
  Fakes fakes;
  fakes.StatusText = "earlier update finished\n";
  // What counts is that the value is not empty; its content is not looked at.
  fakes.CheckEnv = "1";
  EXPECT_EQ(RunWith(fakes, {"version"}).out, "vorlan v0.2.0\n");
  EXPECT_THAT(fakes.Calls, ::testing::Not(::testing::Contains("status")));
}

// Output meant for a JSON reader gets nothing of ours before it.
TEST(RunTest, ReportsAnEarlierUpdateOnTheErrorStreamBeforeJSON) {
  struct Case {
    std::vector<std::string> Args;
    bool OnErrorStream;
  };
  // --json alone does not decide. With --help the output is the help text, and with --bogus the
  // line does not parse, so in both rows the report stays on the normal output.
  const Case cases[] = {
      {{"plugin", "catalog", "--json"}, true},
      {{"plugin", "list", "--available", "--json"}, true},
      {{"plugin", "catalog"}, false},
      {{"plugin", "catalog", "--json", "--help"}, false},
      {{"plugin", "catalog", "--json", "--bogus"}, false},
      {{"doctor"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Args));
    Fakes fakes;
    fakes.StatusText = "earlier update finished\n";
    const Outcome outcome = RunWith(fakes, c.Args);
    // The row says which stream must carry the report, and the remaining one must be free of it,
    // so a report written to both would fail.
    const std::string& report = c.OnErrorStream ? outcome.err : outcome.out;
    const std::string& other = c.OnErrorStream ? outcome.out : outcome.err;
    EXPECT_THAT(report, ::testing::StartsWith("earlier update finished\n"));
    EXPECT_THAT(other, ::testing::Not(::testing::HasSubstr("earlier update finished")));
  }
}

// Refuses each write with the same error, like a pipe whose reader has gone.
class FailingWriter final : public Writer {
 public:
  Status Write(std::string_view) override { return Error("write /dev/stdout: broken pipe"); }
};

TEST(RunTest, AFailedHelpOrVersionWriteIsAnError) {
  // StatusText is empty and no workflow runs for these lines, so the write that fails is that of
  // the answer itself.
  Fakes fakes;
  FailingWriter out;
  StringWriter err;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"version"}}) {
    EXPECT_THAT(runProgram(args, os::OsFile::Stdin(), out, err, fakes.AsEntryPoints()),
                ErrorIs("write /dev/stdout: broken pipe"));
  }
}

// Fails its first `failures` writes with `message` and keeps the rest.
class FullDevice final : public Writer {
 public:
  // The default of 1 << 30, over a billion writes, is far beyond what a test makes, so the device
  // stays full throughout.
  explicit FullDevice(std::string message, int failures = 1 << 30)
      : message_(std::move(message)), failures_(failures) {}
  // With failures at 1 the first write is lost and counted off, and the second is kept.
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
  // Holds only what got through; a refused write leaves no trace in it.
  std::string kept_;
};

TEST(RunTest, OutputThatWasLostFailsTheRunAfterTheWork) {
  const std::string outLost = "write /dev/stdout: no space left on device";
  const std::string errLost = "write /dev/stderr: no space left on device";
  // Built once and used by two rows that differ only in the lost stream, since that alone decides
  // whether the user saw the report.
  const Error reported = app::NewReportedError(Error("node.js 20 or newer is required"));
  enum class LostStream { kOut, kErr, kBoth };
  struct Case {
    std::vector<std::string> Args;
    std::string Ran;  // the fake that did the work
    Status WorkflowResult;
    LostStream Lost;
    std::string Want;
    // True only where the workflow's marked error comes back itself; an error of a lost write is
    // not marked, so it gets printed.
    bool Reported = false;  // whether the front end still prints nothing
  };
  // The rows follow the order of the decision. After a success a lost output stream is named
  // before a lost error stream, so uninstall with both lost gives the output's message. After a
  // plain failure neither replaces the workflow's own error.
  const Case cases[] = {
      {{"doctor"}, "doctor", Ok(), LostStream::kOut, outLost},
      {{"--api-key", "k", "--model", "m"}, "install", Ok(), LostStream::kOut, outLost},
      {{"uninstall", "--yes"}, "uninstall", Ok(), LostStream::kBoth, outLost},
      {{"__self-replace", "a"}, "replace", Ok(), LostStream::kOut, outLost},
      {{"restore", "--latest"}, "restore", Ok(), LostStream::kErr, errLost},
      // The report that a reported error counts on went with the output.
      {{"doctor"}, "doctor", reported, LostStream::kOut, outLost},
      // It reached the user when only the error stream was lost.
      {{"doctor"}, "doctor", reported, LostStream::kErr, "node.js 20 or newer is required", true},
      // A workflow's own failure says best what went wrong.
      {{"uninstall", "--yes"},
       "uninstall",
       Error("remove profile: denied"),
       LostStream::kBoth,
       "remove profile: denied"},
  };
  for (const Case& c : cases) {
    const std::string label = ::testing::PrintToString(c.Args) + " " + c.Want;
    Fakes fakes;
    fakes.WorkflowResult = c.WorkflowResult;
    // Both streams get text, so whichever of them is lost has a write to lose.
    fakes.WorkflowOut = "report\n";
    fakes.WorkflowErrOut = "notice\n";
    FullDevice failingOut(outLost), failingErr(errLost);
    StringWriter keptOut, keptErr;
    // The keeping writer is chosen only when the other stream alone is lost, so kBoth falls
    // through to the failing one here and on the next line. The cast gives the two branches a
    // common type.
    Writer& out = c.Lost == LostStream::kErr ? static_cast<Writer&>(keptOut) : failingOut;
    Writer& err = c.Lost == LostStream::kOut ? static_cast<Writer&>(keptErr) : failingErr;

    const Status status = runProgram(c.Args, os::OsFile::Stdin(), out, err, fakes.AsEntryPoints());

    EXPECT_THAT(status, ErrorIs(c.Want)) << label;
    // A run that wrongly succeeded is already recorded as a failure above, and it has no error to
    // look at.
    if (!status) {
      EXPECT_EQ(app::IsReportedError(status.error()), c.Reported) << label;
    }
    // The work was done all the same.
    EXPECT_EQ(fakes.Calls.back(), c.Ran) << label;
  }
}

TEST(RunTest, TheFirstLostWriteCountsEvenWhenLaterOnesGetThrough) {
  Fakes fakes;
  fakes.StatusText = "earlier update finished\n";
  fakes.WorkflowOut = "report\n";
  // One failure only: the earlier-update line is lost, and the workflow's "report" gets through.
  FullDevice out("write /dev/stdout: resource temporarily unavailable", 1);
  StringWriter err;
  EXPECT_THAT(runProgram(std::vector<std::string>{"doctor"}, os::OsFile::Stdin(), out, err,
                         fakes.AsEntryPoints()),
              ErrorIs("write /dev/stdout: resource temporarily unavailable"));
  // The work went on after the loss, and its text arrived even though the run as a whole fails.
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
  // A key of two blanks still counts as given, so install then reads its answers from the input.
  // The plugin named twice stays twice in the options, as parsing does not remove repeats.
  // want.Interactive is true only for the empty line: a missing key opens the console without
  // setting it.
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
    // Set before the run, which reads it through the entry points' callback.
    fakes.APIKeyEnv = c.env;
    const Outcome outcome = RunWith(fakes, c.args);
    const std::string label = ::testing::PrintToString(c.args) + " env=" + c.env;
    EXPECT_THAT(outcome.status, IsOk()) << label;
    EXPECT_EQ(fakes.Install, c.want) << label;
    EXPECT_TRUE(fakes.BackgroundContext) << label;
    if (c.answers == Answers::kConsole) {
      // The console has to come before "deps", because the dependencies are built around the file
      // it opened.
      EXPECT_THAT(fakes.Calls, ElementsAre("status", "console", "deps", "install")) << label;
      EXPECT_EQ(fakes.WorkflowInput, fakes.Console) << label;
    } else {
      EXPECT_THAT(fakes.Calls, ElementsAre("status", "deps", "install")) << label;
      EXPECT_EQ(fakes.WorkflowInput, &os::OsFile::Stdin()) << label;
    }
  }
}

TEST(RunInstallTest, AFailedWorkflowReadsFromTheConsoleToo) {
  Fakes fakes;
  // The fake workflow reads from its input before it returns this, so a console closed too early
  // would show on the failing path as well.
  fakes.WorkflowResult = Error("write profile: disk full");
  EXPECT_THAT(RunWith(fakes, {}).status, ErrorIs("write profile: disk full"));
  EXPECT_THAT(fakes.Calls, ElementsAre("status", "console", "deps", "install"));
  EXPECT_EQ(fakes.WorkflowInput, fakes.Console);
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
    // A new writer for each row; for a success or an error already shown it must stay empty,
    // without even a line feed.
    StringWriter out;
    writeRunError(out, c.status);
    EXPECT_EQ(out.str(), c.want);
  }
}

}  // namespace
}  // namespace vorlan::cli
