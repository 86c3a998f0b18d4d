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

namespace vorlan::app::testing {

using CallLog = std::vector<std::string>;

// Joins with single spaces and no quoting: "codex" with {"plugin", "--help"} gives "codex plugin
// --help". The result is both the lookup key for scripted outputs and the text in the log. An
// argument that itself contains a space cannot be told from two arguments.
inline std::string JoinArgs(std::string_view name, const std::vector<std::string>& args) {
  std::string line(name);
  for (const std::string& arg : args) line += " " + arg;
  return line;
}

// Programs on a pretend search path, with canned outputs.
class FakeExecutor final : public os::CommandExecutor {
 public:
  // The log is borrowed, so it must outlive the fake.
  explicit FakeExecutor(CallLog* log) : log_(log) {}

  // node 20, npm and a Codex CLI with plugin support.
  static std::shared_ptr<FakeExecutor> Healthy(CallLog* log) {
    auto exec = std::make_shared<FakeExecutor>(log);
    exec->paths = {{"node", "/bin/node"}, {"npm", "/bin/npm"}, {"codex", "/bin/codex"}};
    // Keys are full command lines exactly as JoinArgs builds them. The values keep the final
    // newline that a real program prints.
    exec->outputs = {{"node --version", "v20.11.1\n"},
                     {"codex --version", "codex-cli 0.177.3\n"},
                     {"codex plugin --help", "Usage: codex plugin marketplace ...\n"}};
    return exec;
  }

  // Lookups are not logged, so they never show up in the order of steps. A name missing from paths
  // gives the kExecutableNotFound code, which lets a caller tell a missing program from other
  // failures.
  Result<std::string> LookPath(std::string_view name) const override {
    auto found = paths.find(std::string(name));
    if (found == paths.end()) {
      return Error::WithCode(ErrorCode::kExecutableNotFound,
                             "exec: \"" + std::string(name) + "\": executable file not found");
    }
    return found->second;
  }
  Result<std::string> Output(const Context&, std::string_view name,
                             const std::vector<std::string>& args) const override {
    const std::string line = JoinArgs(name, args);
    // Logged before the lookup, so a command that was not scripted is still visible in the log.
    log_->push_back("exec " + line);
    auto found = outputs.find(line);
    // An unscripted command is an error that names it, not an empty success, so a test notices
    // calls it did not plan for.
    if (found == outputs.end()) return Error("unexpected command: " + line);
    return found->second;
  }
  // Unlike Output, this accepts any command: a line without an entry in run_results gets
  // run_result, which is Ok by default. The input and error streams are left untouched. Its log
  // entries start with "run" where those of Output start with "exec".
  Status Run(const Context&, std::string_view name, const std::vector<std::string>& args, Reader&,
             Writer& out, Writer&) const override {
    const std::string line = JoinArgs(name, args);
    log_->push_back("run " + line);
    // The output is written even when the scripted result is a failure, as a program may print
    // before it fails. The status of the write is dropped, so a broken writer does not change the
    // result.
    std::ignore = out.Write(run_output);
    auto scripted = run_results.find(line);
    return scripted != run_results.end() ? scripted->second : run_result;
  }

  // Program name to full path. Erasing an entry makes that program look uninstalled.
  std::map<std::string, std::string> paths;
  // The values are Results, so a test can store an Error to make one command fail.
  std::map<std::string, Result<std::string>> outputs;
  std::string run_output;
  Status run_result = Ok();
  std::map<std::string, Status> run_results;  // by command line, before run_result

 private:
  // The const methods can append because const covers the pointer, not the log it points to.
  CallLog* log_;
};

// What the catalog client returns for a key it refused, wrapped once more
// as a caller would.
inline Error AuthenticationError() {
  const catalog::HTTPError refused{401, "401 Unauthorized"};
  // The HTTP error travels as a payload under one more layer of context, so code that recognizes a
  // refused key has to look through the wrapping and not at the outermost error alone.
  return Errorf("list models: %w", Error::WithPayload(refused, refused.Message()));
}

class FakeCatalog final : public catalog::ModelCatalog {
 public:
  FakeCatalog(CallLog* log, Result<std::vector<std::string>> models)
      : answer(std::move(models)), log_(log) {}
  // The key goes into the log in clear, so a test can check exactly which key was sent. The same
  // answer is returned on every call, whatever the key.
  Result<std::vector<std::string>> Models(const Context&,
                                          const std::string& api_key) const override {
    log_->push_back("catalog " + api_key);
    return answer;
  }
  // Public so that a test can replace it between calls, with an Error or with an empty list.
  Result<std::vector<std::string>> answer;

 private:
  CallLog* log_;
};

// The plain profile role; writes and removals answer as configured.
class FakeProfile : public profile::ProfileWriter {
 public:
  FakeProfile(CallLog* log, std::string file) : path(std::move(file)), log_(log) {}

  // Reports has_block as scripted; Write and RemoveManaged do not update it.
  Result<bool> HasManagedBlock() const override {
    log_->push_back("profile.HasManagedBlock");
    return has_block;
  }
  std::string Path() const override { return path; }
  Outcome<files::RemovalResult> RemoveManaged() const override {
    log_->push_back("profile.RemoveManaged");
    return removal;
  }
  Outcome<std::string> Write(const std::string& api_key) const override {
    log_->push_back("profile.Write " + api_key);
    // The hook runs after the call is logged and before the outcome is built, so it can still
    // change write_path or write_status for this same call.
    if (on_write) on_write();
    return {write_path.value_or(path), write_status};
  }

  std::string path;
  // By default the profile has no managed block, and asking succeeds.
  Result<bool> has_block = false;
  Outcome<files::RemovalResult> removal{};
  std::optional<std::string> write_path;  // what Write reports, `path` by default
  Status write_status = Ok();
  // Optional; an empty function is skipped.
  std::function<void()> on_write;

 protected:
  // Protected so that the richer fake derived from this one appends to the same log.
  CallLog* log_;
};

// The profile writer as the default one is: every richer operation.
class FakeRichProfile final : public FakeProfile,
                              public profile::ProfileWriteStateWriter,
                              public profile::ManagedProfileKeyReader,
                              public profile::OtherProfilesRemover {
 public:
  using FakeProfile::FakeProfile;
  // Derived from others, so the paths offered and the paths RemoveManagedAt knows cannot drift
  // apart. The order is kept.
  std::vector<std::string> OtherProfilePaths() const override {
    std::vector<std::string> paths;
    for (const auto& [other, outcome] : others) paths.push_back(other);
    return paths;
  }
  // The first entry with this path wins if it is listed twice. The entry is not removed, so a
  // repeated call gives the same outcome.
  Outcome<files::RemovalResult> RemoveManagedAt(const std::string& other) const override {
    log_->push_back("profile.RemoveManagedAt " + other);
    for (const auto& [candidate, outcome] : others) {
      if (candidate == other) return outcome;
    }
    // An Outcome carries a value and a status together, so even the failure names the path that
    // was asked for.
    return {{other, false, false, ""}, Error("no such profile in the fake")};
  }
  // The other profiles, in order, and what removing the block from each gives.
  std::vector<std::pair<std::string, Outcome<files::RemovalResult>>> others;
  // Answers from state alone. It does not go through Write, so on_write, write_path and
  // write_status have no effect here, and the log shows which of the two operations the caller
  // chose.
  Outcome<files::WriteState> WriteWithBackupState(const std::string& api_key) const override {
    log_->push_back("profile.WriteWithBackupState " + api_key);
    return state;
  }
  // There are three answers: an error when reading failed, an empty optional when no key is
  // stored, and the key itself.
  Result<std::optional<std::string>> ManagedAPIKey() const override {
    log_->push_back("profile.ManagedAPIKey");
    return stored_key;
  }
  Outcome<files::WriteState> state{};
  // The default is a successful read that found no key.
  Result<std::optional<std::string>> stored_key = std::optional<std::string>();
};

// The Codex counterpart of FakeProfile: it logs the call, then answers from its public fields. It
// does not implement CodexWriteStateWriter; FakeStateCodex is the variant that does.
class FakeCodex : public codex::CodexWriter {
 public:
  FakeCodex(CallLog* log, std::string file) : path(std::move(file)), log_(log) {}

  Result<codex::ConfigStatus> Inspect() const override {
    log_->push_back("codex.Inspect");
    return status;
  }
  std::string Path() const override { return path; }
  Outcome<files::RemovalResult> RemoveManaged() const override {
    log_->push_back("codex.RemoveManaged");
    return removal;
  }
  // The model is only logged. Because the hook runs before the outcome is built, it can set
  // write_status for the call in progress.
  Outcome<std::string> Write(const std::string& model) const override {
    log_->push_back("codex.Write " + model);
    if (on_write) on_write();
    return {path, write_status};
  }

  std::string path;
  Result<codex::ConfigStatus> status = codex::ConfigStatus{};
  Outcome<files::RemovalResult> removal{};
  Status write_status = Ok();
  std::function<void()> on_write;

 protected:
  CallLog* log_;
};

// Inherits the plain operations and adds the write that reports backup state. Both kinds of call
// go to the same log under different names.
class FakeStateCodex final : public FakeCodex, public codex::CodexWriteStateWriter {
 public:
  using FakeCodex::FakeCodex;
  Outcome<files::WriteState> WriteWithBackupState(const std::string& model) const override {
    log_->push_back("codex.WriteWithBackupState " + model);
    return state;
  }
  // Scripted separately from write_status, which applies to the plain Write only.
  Outcome<files::WriteState> state{};
};

// Backup lists per target and canned restore answers. The store is const
// to its users, as the real one is; what a test scripts is mutable.
class FakeStore final : public files::BackupStore {
 public:
  explicit FakeStore(CallLog* log) : log_(log) {}

  // A scripted error takes precedence over a list for the same target.
  Result<std::vector<files::Backup>> ListBackups(std::string_view target) const override {
    log_->push_back("files.ListBackups " + std::string(target));
    if (auto failed = list_errors.find(std::string(target)); failed != list_errors.end()) {
      return failed->second;
    }
    // Indexing inserts an empty list for an unknown target, so a target without backups is a
    // success with nothing in it. That insertion is why lists has to be mutable in this const
    // method.
    return lists[std::string(target)];
  }
  // One result serves all targets here, while RestoreWithState is scripted per target.
  Status Restore(std::string_view target, std::string_view backup) const override {
    log_->push_back("files.Restore " + std::string(target) + " " + std::string(backup));
    return restore_result;
  }
  Result<files::RestoreState> RestoreWithState(std::string_view target,
                                               std::string_view backup) const override {
    log_->push_back("files.RestoreWithState " + std::string(target) + " " + std::string(backup));
    // The hook runs before the lookup, so it can still add or change the state returned by this
    // call.
    if (on_restore_with_state) on_restore_with_state();
    if (auto found = restore_states.find(std::string(target)); found != restore_states.end()) {
      return found->second;
    }
    // A target that was not scripted restores successfully with a default state.
    return files::RestoreState{};
  }
  // The state passed in is ignored and not logged; a test sees only which target was rolled back,
  // and when.
  Status RollbackCreated(std::string_view target, const files::RestoreState&) const override {
    log_->push_back("files.RollbackCreated " + std::string(target));
    return rollback_created_result;
  }

  mutable std::map<std::string, std::vector<files::Backup>> lists;
  std::map<std::string, Error> list_errors;
  Status restore_result = Ok();
  std::map<std::string, Result<files::RestoreState>> restore_states;
  Status rollback_created_result = Ok();
  std::function<void()> on_restore_with_state;

 private:
  CallLog* log_;
};

// Answers questions from queues; a question with no scripted answer fails
// the run with a message naming it.
class FakePrompter final : public ui::Prompter {
 public:
  explicit FakePrompter(CallLog* log) : log_(log) {}

  // Like the other questions, this goes through next, which logs it with its label, so a test that
  // scripts or checks a question depends on the label's exact text.
  Result<bool> Confirm(const std::string& label) override {
    return next(confirms, "Confirm " + label);
  }
  Result<std::string> ReadLine(const std::string& label) override {
    return next(lines, "ReadLine " + label);
  }
  Result<std::string> ReadSecret(const std::string& label) override {
    return next(secrets, "ReadSecret " + label);
  }
  // The offered backups are neither stored nor compared, so the scripted answer need not be one of
  // them.
  Result<files::Backup> SelectBackup(const std::string& label,
                                     const std::vector<files::Backup>&) override {
    return next(backups, "SelectBackup " + label);
  }
  Result<std::string> SelectModel(const std::string& label,
                                  const std::vector<std::string>& models) override {
    // Stored before the answer is taken, so the offer can be checked even when no answer was
    // scripted. Only the latest offer is kept.
    offered_models = models;
    return next(models_chosen, "SelectModel " + label);
  }
  Result<ui::PluginAction> SelectPluginAction(const std::string& label) override {
    return next(actions, "SelectPluginAction " + label);
  }
  Result<std::vector<std::string>> SelectPlugins(
      const std::string& label, const std::vector<plugin::Preset>& presets) override {
    offered_plugins = presets;
    return next(plugins, "SelectPlugins " + label);
  }

  // One queue per kind of question, answered from the front. Questions of different kinds do not
  // consume each other's answers, and an Error in a queue scripts a prompt that fails.
  std::deque<Result<bool>> confirms;
  std::deque<Result<std::string>> lines;
  std::deque<Result<std::string>> secrets;
  std::deque<Result<files::Backup>> backups;
  std::deque<Result<std::string>> models_chosen;
  std::deque<Result<ui::PluginAction>> actions;
  std::deque<Result<std::vector<std::string>>> plugins;
  std::vector<std::string> offered_models;
  std::vector<plugin::Preset> offered_plugins;

 private:
  // Takes one answer from the queue that belongs to the question. The question is logged first, so
  // the log also shows one that had no answer left.
  template <class T>
  Result<T> next(std::deque<Result<T>>& queue, const std::string& call) {
    log_->push_back("prompt." + call);
    if (queue.empty()) return Error("no scripted answer for " + call);
    // The answer must be moved out before pop_front, which destroys the element that front refers
    // to.
    Result<T> answer = std::move(queue.front());
    queue.pop_front();
    return answer;
  }
  CallLog* log_;
};

// Accepts `accepted` writes, then fails every one, as a closed pipe does.
class FailingWriter final : public Writer {
 public:
  // Counts calls to Write, not bytes; zero makes the very first write fail.
  explicit FailingWriter(int accepted) : accepted_(accepted) {}
  Status Write(std::string_view data) override {
    // The test uses the value from before the decrement: with 2 accepted, the calls see 2 and 1
    // and succeed, then 0 fails, and the negative values after it fail as well. A refused write
    // leaves the collected text unchanged.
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
      : catalog(std::move(answer)), log_(log) {}

  // The reference is logged but does not select anything: every reference gets the same catalog.
  Result<plugin::MarketplaceCatalog> Catalog(const Context&,
                                             const std::string& ref) const override {
    log_->push_back("registry.Catalog " + ref);
    return catalog;
  }
  // Only the Ref of the catalog is logged, so a test that cares about the plugins written has to
  // check them in another way.
  Result<plugin::MarketplaceHandle> EnsureMarketplace(
      const Context&, const plugin::MarketplaceCatalog& written) const override {
    log_->push_back("registry.EnsureMarketplace " + written.Ref);
    return handle;
  }

  Result<plugin::MarketplaceCatalog> catalog;
  // Succeeds by default, under the same marketplace name that MirrorCatalog passes to the parser;
  // store an Error to make this step fail.
  Result<plugin::MarketplaceHandle> handle =
      plugin::MarketplaceHandle{"vorlan-openai-curated", "/codex/vorlan-marketplaces/curated"};

 private:
  CallLog* log_;
};

// The mirror's catalog: one ID shared with a built-in preset, one of its own.
inline Result<plugin::MarketplaceCatalog> MirrorCatalog() {
  // Goes through ParseMarketplace instead of filling in the struct, so the JSON must stay in the
  // form the parser accepts; otherwise the returned Result holds its error.
  return plugin::ParseMarketplace(
      R"({"name": "openai-curated", "plugins": [
            {"name": "superpowers", "source": "./plugins/superpowers"},
            {"name": "github", "source": "./plugins/github"}]})",
      plugin::DefaultMarketplaceSource(), "main", "vorlan-openai-curated");
}

// Only the key is required. The defaults leave the model and the plugin list empty and turn
// interaction off, so a test that expects prompts has to ask for them.
inline InstallOptions Options(std::string api_key, std::string model = "",
                              std::vector<std::string> plugins = {}, bool interactive = false) {
  InstallOptions options;
  options.APIKeyFlag = std::move(api_key);
  options.Model = std::move(model);
  options.PluginIDs = std::move(plugins);
  options.Interactive = interactive;
  return options;
}

// An environment holding only the given variables.
inline EnvLookup FakeEnv(std::map<std::string, std::string> vars) {
  // The lambda owns its copy of the map, so the lookup stays valid after the caller's map is gone,
  // and later changes to that map are not seen.
  return [vars = std::move(vars)](std::string_view name) {
    auto found = vars.find(std::string(name));
    // An unset variable reads as an empty string, the same as one set to nothing.
    return found == vars.end() ? std::string() : found->second;
  };
}

}  // namespace vorlan::app::testing
