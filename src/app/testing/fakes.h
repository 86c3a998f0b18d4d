// Recording fakes of every collaborator role, shared by the workflow tests.
// Each fake appends what it was asked to one call log so that a test can
// check the order of steps across collaborators.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/dependencies.h"
#include "app/options.h"
#include "base/error.h"
#include "base/format.h"
#include "base/io.h"
#include "base/outcome.h"
#include "catalog/client.h"
#include "catalog/model_catalog.h"
#include "codex/codex_writer.h"
#include "files/backup_store.h"
#include "os/process.h"
#include "plugin/marketplace.h"
#include "plugin/marketplace_registry.h"
#include "plugin/mirror_registry.h"
#include "plugin/preset.h"
#include "profile/profile_writer.h"
#include "ui/prompter.h"

namespace vorlan::app::test_support {

using CallLog = std::vector<std::string>;

// Builds the key used both for canned answers and for log lines. Arguments are joined with single
// spaces and not quoted, so {"a b"} and {"a", "b"} give the same line.
inline std::string JoinArgs(std::string_view name, const std::vector<std::string>& args) {
  std::string line(name);
  for (const std::string& arg : args) line += " " + arg;
  return line;
}

// Programs on a pretend search path, with canned outputs.
class FakeExecutor final : public os::CommandExecutor {
 public:
  // The log is borrowed, here and in the other fakes, and must outlive the fake.
  explicit FakeExecutor(CallLog* log) : log_(log) {}

  // node 20, npm and a Codex CLI with plugin support.
  static std::shared_ptr<FakeExecutor> Healthy(CallLog* log) {
    auto exec = std::make_shared<FakeExecutor>(log);
    // These answers satisfy the checks in Runtime: v20.11.1 has major version 20, the lowest
    // accepted, and the help text contains "marketplace". Tests can start from here and change
    // single entries.
    exec->Paths = {{"node", "/bin/node"}, {"npm", "/bin/npm"}, {"codex", "/bin/codex"}};
    exec->Outputs = {{"node --version", "v20.11.1\n"},
                     {"codex --version", "codex-cli 0.177.3\n"},
                     {"codex plugin --help", "Usage: codex plugin marketplace ...\n"}};
    return exec;
  }

  // Lookups are not logged, so expected logs list executed commands only. The not-found code
  // matters: DetectCodex turns it into nullopt, whereas a plain error would be reported as a
  // failure.
  Result<std::string> LookPath(std::string_view name) const override {
    auto found = Paths.find(std::string(name));
    if (found == Paths.end()) {
      return Error::WithCode(ErrorCode::kExecutableNotFound,
                             "exec: \"" + std::string(name) + "\": executable file not found");
    }
    return found->second;
  }
  Result<std::string> Output(const Context&, std::string_view name,
                             const std::vector<std::string>& args) const override {
    const std::string line = JoinArgs(name, args);
    // Logged before the lookup, so a command without a canned answer still appears in the log.
    // Paths is not consulted: removing a program there does not make its commands fail here.
    log_->push_back("exec " + line);
    auto found = Outputs.find(line);
    if (found == Outputs.end()) return Error("unexpected command: " + line);
    return found->second;
  }
  Status Run(const Context&, std::string_view name, const std::vector<std::string>& args, Reader&,
             Writer& out, Writer&) const override {
    const std::string line = JoinArgs(name, args);
    log_->push_back("run " + line);
    // RunOutput is written even when the scripted result is a failure, as a real program may print
    // before it fails. The status of the write is dropped on purpose, so a failing writer does not
    // change the result of the command.
    std::ignore = out.Write(RunOutput);
    // A result scripted for this exact command line wins; all others get RunResult, which is
    // success unless a test changes it.
    auto scripted = RunResults.find(line);
    return scripted != RunResults.end() ? scripted->second : RunResult;
  }

  std::map<std::string, std::string> Paths;
  // Keyed by the full line from JoinArgs, such as "codex plugin --help". A value may also be an
  // error, which makes that one command fail.
  std::map<std::string, Result<std::string>> Outputs;
  std::string RunOutput;
  Status RunResult = Ok();
  std::map<std::string, Status> RunResults;  // by command line, before RunResult

 private:
  CallLog* log_;
};

// What the catalog client returns for a key it refused, wrapped once more
// as a caller would.
inline Error AuthenticationError() {
  // The HTTPError travels as a payload under the wrapping message, so code under test can
  // recognise the 401 by its type instead of by its text.
  const catalog::HTTPError refused{401, "401 Unauthorized"};
  return Errorf("list models: %w", Error::WithPayload(refused, refused.Message()));
}

// Gives the same answer, a model list or an error, to each call. The key goes into the log, so a
// test can check which one was used.
class FakeCatalog final : public catalog::ModelCatalog {
 public:
  FakeCatalog(CallLog* log, Result<std::vector<std::string>> models)
      : Answer(std::move(models)), log_(log) {}
  Result<std::vector<std::string>> Models(const Context&,
                                          const std::string& api_key) const override {
    log_->push_back("catalog " + api_key);
    return Answer;
  }
  Result<std::vector<std::string>> Answer;

 private:
  CallLog* log_;
};

// The plain profile role; writes and removals answer as configured.
class FakeProfile : public profile::ProfileWriter {
 public:
  // file is the path that Path reports and, unless WritePath is set, the one that Write reports.
  // The fake touches no real file.
  FakeProfile(CallLog* log, std::string file) : File(std::move(file)), log_(log) {}

  Result<bool> HasManagedBlock() const override {
    log_->push_back("profile.HasManagedBlock");
    return HasBlock;
  }
  std::string Path() const override { return File; }
  Outcome<files::RemovalResult> RemoveManaged() const override {
    log_->push_back("profile.RemoveManaged");
    return Removal;
  }
  Outcome<std::string> Write(const std::string& api_key) const override {
    log_->push_back("profile.Write " + api_key);
    // Runs after the call is logged and before the result is built, so a test can act in the
    // middle of a workflow, or change WritePath or WriteStatus just in time for this very call.
    if (OnWrite) OnWrite();
    // An Outcome carries a value next to its status, so the path is reported even when WriteStatus
    // is an error.
    return {WritePath.value_or(File), WriteStatus};
  }

  std::string File;
  Result<bool> HasBlock = false;
  // Holds a value and a status together, so a test can script a removal that reports a result and
  // still fails.
  Outcome<files::RemovalResult> Removal{};
  std::optional<std::string> WritePath;  // what Write reports, `File` by default
  Status WriteStatus = Ok();
  std::function<void()> OnWrite;

 protected:
  CallLog* log_;
};

// The profile writer as the default one is: every richer operation.
class FakeRichProfile final : public FakeProfile,
                              public profile::ProfileWriteStateWriter,
                              public profile::ManagedProfileKeyReader,
                              public profile::OtherProfilesRemover {
 public:
  using FakeProfile::FakeProfile;
  // Not logged, since it only lists paths; the removals that follow are. The order is that of
  // Others.
  std::vector<std::string> OtherProfilePaths() const override {
    std::vector<std::string> paths;
    for (const auto& [other, outcome] : Others) paths.push_back(other);
    return paths;
  }
  Outcome<files::RemovalResult> RemoveManagedAt(const std::string& other) const override {
    log_->push_back("profile.RemoveManagedAt " + other);
    // Searches in order, so the first entry wins if a path is listed twice. A path the test did
    // not set up gets an error, which exposes a workflow that touches an unexpected profile.
    for (const auto& [candidate, outcome] : Others) {
      if (candidate == other) return outcome;
    }
    return {{other, false, false, ""}, Error("no such profile in the fake")};
  }
  // The other profiles, in order, and what removing the block from each gives.
  std::vector<std::pair<std::string, Outcome<files::RemovalResult>>> Others;
  // Answers from State alone: OnWrite, WritePath and WriteStatus have no effect on this method, so
  // a test of the richer path must script State.
  Outcome<files::WriteState> WriteWithBackupState(const std::string& api_key) const override {
    log_->push_back("profile.WriteWithBackupState " + api_key);
    return State;
  }
  Result<std::optional<std::string>> ManagedAPIKey() const override {
    log_->push_back("profile.ManagedAPIKey");
    return StoredKey;
  }
  Outcome<files::WriteState> State{};
  // Has three cases: an error, success without a key, and success with one. The default is success
  // without a key.
  Result<std::optional<std::string>> StoredKey = std::optional<std::string>();
};

// The plain Codex configuration role, built like FakeProfile: calls are logged, then answered from
// public fields. It does not offer writes with backup state; FakeStateCodex adds those.
class FakeCodex : public codex::CodexWriter {
 public:
  FakeCodex(CallLog* log, std::string file) : File(std::move(file)), log_(log) {}

  Result<codex::ConfigStatus> Inspect() const override {
    log_->push_back("codex.Inspect");
    return Inspection;
  }
  std::string Path() const override { return File; }
  Outcome<files::RemovalResult> RemoveManaged() const override {
    log_->push_back("codex.RemoveManaged");
    return Removal;
  }
  Outcome<std::string> Write(const std::string& model) const override {
    log_->push_back("codex.Write " + model);
    // Called between the log entry and the answer, so changes it makes to WriteStatus apply to
    // this call.
    if (OnWrite) OnWrite();
    return {File, WriteStatus};
  }

  std::string File;
  Result<codex::ConfigStatus> Inspection = codex::ConfigStatus{};
  Outcome<files::RemovalResult> Removal{};
  Status WriteStatus = Ok();
  std::function<void()> OnWrite;

 protected:
  CallLog* log_;
};

// Adds the interface for writes that report backup state. Having both types lets a test cover
// callers with and without that interface.
class FakeStateCodex final : public FakeCodex, public codex::CodexWriteStateWriter {
 public:
  using FakeCodex::FakeCodex;
  Outcome<files::WriteState> WriteWithBackupState(const std::string& model) const override {
    log_->push_back("codex.WriteWithBackupState " + model);
    // Only State decides the answer; the inherited OnWrite and WriteStatus are not used here.
    return State;
  }
  Outcome<files::WriteState> State{};
};

// Backup lists per target and canned restore answers. The store is const
// to its users, as the real one is; what a test scripts is mutable.
class FakeStore final : public files::BackupStore {
 public:
  explicit FakeStore(CallLog* log) : log_(log) {}

  Result<std::vector<files::Backup>> ListBackups(std::string_view target) const override {
    log_->push_back("files.ListBackups " + std::string(target));
    // A scripted error takes precedence over a list for the same target.
    if (auto failed = ListErrors.find(std::string(target)); failed != ListErrors.end()) {
      return failed->second;
    }
    // For an unknown target operator[] inserts an empty list and returns a copy of it, so "no
    // backups" needs no setup. That insertion is why Lists has to be mutable in this const method.
    return Lists[std::string(target)];
  }
  Status Restore(std::string_view target, std::string_view backup) const override {
    log_->push_back("files.Restore " + std::string(target) + " " + std::string(backup));
    return RestoreResult;
  }
  Result<files::RestoreState> RestoreWithState(std::string_view target,
                                               std::string_view backup) const override {
    log_->push_back("files.RestoreWithState " + std::string(target) + " " + std::string(backup));
    // Runs before RestoreStates is searched, so the hook can still add or change the answer to the
    // call in progress.
    if (OnRestoreWithState) OnRestoreWithState();
    if (auto found = RestoreStates.find(std::string(target)); found != RestoreStates.end()) {
      return found->second;
    }
    // A target without a scripted answer restores successfully with a default state.
    return files::RestoreState{};
  }
  // The state passed in is neither logged nor compared; a test sees only the target and the order
  // of the call.
  Status RollbackCreated(std::string_view target, const files::RestoreState&) const override {
    log_->push_back("files.RollbackCreated " + std::string(target));
    return RollbackCreatedResult;
  }

  mutable std::map<std::string, std::vector<files::Backup>> Lists;
  std::map<std::string, Error> ListErrors;
  Status RestoreResult = Ok();
  // Keyed by target path, so one target can fail while another succeeds. Restore does not use it
  // and answers with RestoreResult.
  std::map<std::string, Result<files::RestoreState>> RestoreStates;
  Status RollbackCreatedResult = Ok();
  std::function<void()> OnRestoreWithState;

 private:
  CallLog* log_;
};

// Answers questions from queues; a question with no scripted answer fails
// the run with a message naming it.
class FakePrompter final : public ui::Prompter {
 public:
  explicit FakePrompter(CallLog* log) : log_(log) {}

  Result<bool> Confirm(const std::string& label) override {
    return next(Confirms, "Confirm " + label);
  }
  Result<std::string> ReadLine(const std::string& label) override {
    return next(Lines, "ReadLine " + label);
  }
  Result<std::string> ReadSecret(const std::string& label) override {
    return next(Secrets, "ReadSecret " + label);
  }
  Result<files::Backup> SelectBackup(const std::string& label,
                                     const std::vector<files::Backup>&) override {
    // The backups offered are not recorded, unlike the models and presets below, so a test cannot
    // check them through this fake.
    return next(Backups, "SelectBackup " + label);
  }
  Result<std::string> SelectModel(const std::string& label,
                                  const std::vector<std::string>& models) override {
    // Stored before the answer is taken, so the offered list can be checked even when no answer
    // was scripted. A later question overwrites it.
    OfferedModels = models;
    return next(ModelsChosen, "SelectModel " + label);
  }
  Result<ui::PluginAction> SelectPluginAction(const std::string& label) override {
    return next(Actions, "SelectPluginAction " + label);
  }
  Result<std::vector<std::string>> SelectPlugins(
      const std::string& label, const std::vector<plugin::Preset>& presets) override {
    OfferedPlugins = presets;
    return next(Plugins, "SelectPlugins " + label);
  }

  // One queue per kind of question, used from the front. The queues do not enforce an order
  // between kinds: a Confirm and a ReadLine can come either way round, and only the log shows
  // which was first.
  std::deque<Result<bool>> Confirms;
  std::deque<Result<std::string>> Lines;
  std::deque<Result<std::string>> Secrets;
  std::deque<Result<files::Backup>> Backups;
  std::deque<Result<std::string>> ModelsChosen;
  std::deque<Result<ui::PluginAction>> Actions;
  std::deque<Result<std::vector<std::string>>> Plugins;
  std::vector<std::string> OfferedModels;
  std::vector<plugin::Preset> OfferedPlugins;

 private:
  template <class T>
  Result<T> next(std::deque<Result<T>>& queue, const std::string& call) {
    // Logged before the queue is checked, so the unanswered question is the last prompt entry in
    // the log. An example entry is "prompt.Confirm " followed by the label.
    log_->push_back("prompt." + call);
    if (queue.empty()) return Error("no scripted answer for " + call);
    // The answer is moved out before pop_front destroys the element. It may itself be an error,
    // which is how a test scripts a cancelled or failed prompt.
    Result<T> answer = std::move(queue.front());
    queue.pop_front();
    return answer;
  }
  CallLog* log_;
};

// Accepts `accepted` writes, then fails every one, as a closed pipe does.
class FailingWriter final : public Writer {
 public:
  explicit FailingWriter(int accepted) : accepted_(accepted) {}
  Status Write(std::string_view data) override {
    // The count is tested before it drops: with accepted 2 the first two calls see 2 and 1 and
    // pass, and the third sees 0 and fails. A refused write adds nothing to the text.
    if (accepted_-- <= 0) return Error("write /dev/stdout: broken pipe");
    text_.append(data);
    return Ok();
  }
  const std::string& str() const { return text_; }

 private:
  int accepted_;
  std::string text_;
};

// A marketplace whose catalog and adapter answer as scripted.
class FakeRegistry final : public plugin::MarketplaceRegistry {
 public:
  FakeRegistry(CallLog* log, Result<plugin::MarketplaceCatalog> answer)
      : CatalogAnswer(std::move(answer)), log_(log) {}

  Result<plugin::MarketplaceCatalog> Catalog(const Context&,
                                             const std::string& ref) const override {
    // The ref is logged but does not select the answer, so a test that cares about it must check
    // the log.
    log_->push_back("registry.Catalog " + ref);
    return CatalogAnswer;
  }
  Result<plugin::MarketplaceHandle> EnsureMarketplace(
      const Context&, const plugin::MarketplaceCatalog& written) const override {
    // Logs the ref held by the catalog passed in, which shows whether the workflow handed on the
    // one it got from Catalog.
    log_->push_back("registry.EnsureMarketplace " + written.Ref);
    return Handle;
  }

  Result<plugin::MarketplaceCatalog> CatalogAnswer;
  // Succeeds by default with a fixed name and path; assign an error to make the registration fail.
  Result<plugin::MarketplaceHandle> Handle =
      plugin::MarketplaceHandle{"vorlan-openai-curated", "/codex/vorlan-marketplaces/curated"};

 private:
  CallLog* log_;
};

// The mirror's catalog: one ID shared with a built-in preset, one of its own.
inline Result<plugin::MarketplaceCatalog> MirrorCatalog() {
  // Goes through the real parser, so the presets have the form that production code would see. The
  // result is an error if the parser stops accepting this text, and tests should treat it as one.
  return plugin::ParseMarketplace(
      R"({"name": "openai-curated", "plugins": [
            {"name": "superpowers", "source": "./plugins/superpowers"},
            {"name": "github", "source": "./plugins/github"}]})",
      plugin::DefaultMarketplaceSource(), "main", "vorlan-openai-curated");
}

inline InstallOptions Options(std::string api_key, std::string model = "",
                              std::vector<std::string> plugins = {}, bool interactive = false) {
  InstallOptions options;
  // The key is passed as the flag value, not through an environment variable. Fields not set here
  // keep the defaults of InstallOptions.
  options.APIKeyFlag = std::move(api_key);
  options.Model = std::move(model);
  options.PluginIDs = std::move(plugins);
  options.Interactive = interactive;
  return options;
}

// An environment holding only the given variables.
inline EnvLookup FakeEnv(std::map<std::string, std::string> vars) {
  // The lambda owns the map, so the lookup stays valid after the caller's argument is gone.
  return [vars = std::move(vars)](std::string_view name) {
    auto found = vars.find(std::string(name));
    // An unset variable reads as an empty string, so code under test cannot tell it from one that
    // is set but empty.
    return found == vars.end() ? std::string() : found->second;
  };
}

}  // namespace vorlan::app::test_support
