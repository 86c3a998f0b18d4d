/*
 * Runs the restore workflow against fakes of the backup store, the prompt and the two
 * configuration writers. A successful run chooses both backups first, then restores the Codex
 * file, then the profile; when the profile fails or the run is cancelled in between, the Codex
 * restore is undone. The tests read the shared call log through Changes, which keeps only calls
 * that alter files, so they can check both the order of the changes and that none took place. The
 * last two tests call the rollback and validation steps directly.
 */
#include "app/restore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/restore_internal.h"
#include "app/testing/fakes.h"
#include "base/text.h"
#include "tests/support/matchers.h"

namespace vorlan::app {
namespace {

using test_support::CallLog;
using test_support::FakeCodex;
using test_support::FakeProfile;
using test_support::FakePrompter;
using test_support::FakeStore;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorlan::test_support::ErrorIs;
using vorlan::test_support::IsOk;

constexpr const char* kProfilePath = "/home/u/.zshrc";
constexpr const char* kCodexPath = "/home/u/.codex/config.toml";

// Gives a name in the managed form, the target path plus a suffix and a 14-digit stamp;
// "20260102000000" is 2 January 2026 at midnight. Stamps of equal length sort by text in time
// order.
files::Backup ProfileBackup(std::string_view stamp) {
  return {std::string(kProfilePath) + ".mirap-backup-" + std::string(stamp), {}};
}
files::Backup CodexBackup(std::string_view stamp) {
  return {std::string(kCodexPath) + ".mirap-backup-" + std::string(stamp), {}};
}

// The collaborators of one run; table rows each build their own.
struct RestoreWorld {
  // Both targets start with two backups, newest first, so that a test can tell the latest choice
  // from an older one.
  RestoreWorld() {
    files_->Lists[kProfilePath] = {ProfileBackup("20260102000000"),
                                   ProfileBackup("20260101000000")};
    files_->Lists[kCodexPath] = {CodexBackup("20260102000000"), CodexBackup("20260101000000")};
  }

  // Reads files_ and prompt_ at the time of the call, so a change made before Restore, even
  // setting prompt_ to null, takes effect. The result points at out_ and must not outlive this
  // object.
  Dependencies Deps() {
    Dependencies d;
    d.Profile = std::make_shared<FakeProfile>(&log_, kProfilePath);
    d.Codex = std::make_shared<FakeCodex>(&log_, kCodexPath);
    d.Prompt = prompt_;
    d.Out = &out_;
    d.Files = files_;
    return d;
  }

  Status Restore(RestoreOptions options, const Context& ctx = Context::Background()) {
    return RunRestore(ctx, options, Deps());
  }

  // The prefix "files.Restore" also matches "files.RestoreWithState", so forward restores and both
  // kinds of undo are kept, in call order, while listings and prompts are left out. Failed
  // attempts count as well, because the fake logs the call and not its success.
  std::vector<std::string> Changes() const {
    std::vector<std::string> found;
    for (const std::string& call : log_) {
      if (call.starts_with("files.Restore") || call.starts_with("files.RollbackCreated")) {
        found.push_back(call);
      }
    }
    return found;
  }

  // Declared ahead of the fakes, whose initializers take its address.
  CallLog log_;
  std::shared_ptr<FakeStore> files_ = std::make_shared<FakeStore>(&log_);
  std::shared_ptr<FakePrompter> prompt_ = std::make_shared<FakePrompter>(&log_);
  StringWriter out_;
};

// The state after a restore that replaced an existing file and first saved it at `path`; undoing
// it means restoring that copy.
files::RestoreState SelfBackedUp(std::string path) {
  files::RestoreState state;
  state.BackupPath = std::move(path);
  return state;
}
// The state after a restore that had no file to replace. There is no earlier content to put back,
// so undoing it means deleting the new file.
files::RestoreState Created() {
  files::RestoreState state;
  state.Created = true;
  return state;
}

// Inherits the world so that single-run tests can use its members directly, while table tests make
// a new RestoreWorld for each row.
class RestoreTest : public ::testing::Test, public RestoreWorld {};

TEST_F(RestoreTest, LatestRestoresNewestOfEachCodexFirst) {
  ASSERT_THAT(Restore({.Latest = true}), IsOk());
  // The Codex file changes first although the profile is reported first below. Both lines are
  // printed only after both restores are done.
  EXPECT_THAT(Changes(), ElementsAre("files.RestoreWithState /home/u/.codex/config.toml "
                                     "/home/u/.codex/config.toml.mirap-backup-20260102000000",
                                     "files.RestoreWithState /home/u/.zshrc "
                                     "/home/u/.zshrc.mirap-backup-20260102000000"));
  EXPECT_EQ(out_.str(),
            "已恢复 profile：/home/u/.zshrc\n已恢复 Codex：/home/u/.codex/config.toml\n");
  for (const std::string& call : log_) EXPECT_FALSE(call.starts_with("prompt.")) << call;
}

TEST_F(RestoreTest, ChosenBackupsAreRestored) {
  // Answers are used in the order of the questions, profile and then Codex. The older profile
  // backup is picked on purpose: a run that ignored the answer and took the newest would fail
  // here.
  prompt_->Backups = {ProfileBackup("20260101000000"), CodexBackup("20260102000000")};
  ASSERT_THAT(Restore({}), IsOk());
  EXPECT_THAT(log_, ::testing::Contains("prompt.SelectBackup /home/u/.zshrc"));
  EXPECT_THAT(Changes(), ElementsAre("files.RestoreWithState /home/u/.codex/config.toml "
                                     "/home/u/.codex/config.toml.mirap-backup-20260102000000",
                                     "files.RestoreWithState /home/u/.zshrc "
                                     "/home/u/.zshrc.mirap-backup-20260101000000"));
}

TEST_F(RestoreTest, NothingIsRestoredWhenAChoiceCannotBeMade) {
  struct Case {
    std::string name;
    std::function<void(RestoreWorld&)> setup;
    std::string error;
    std::string out;
  };
  // The rows stop at successive points: listing, prompting, and checking the answer. In the "EOF"
  // row the profile choice succeeds and the Codex choice fails, yet nothing changes, because both
  // choices must be complete before the first restore. When backups are absent, each target
  // without one is reported before the error returns.
  const Case cases[] = {
      {"no profile backups", [](RestoreWorld& t) { t.files_->Lists[kProfilePath].clear(); },
       "both profile and Codex backups are required", "备份缺失：/home/u/.zshrc\n"},
      {"no backups at all",
       [](RestoreWorld& t) {
         t.files_->Lists[kProfilePath].clear();
         t.files_->Lists[kCodexPath].clear();
       },
       "both profile and Codex backups are required",
       "备份缺失：/home/u/.zshrc\n备份缺失：/home/u/.codex/config.toml\n"},
      {"listing fails",
       [](RestoreWorld& t) { t.files_->ListErrors.emplace(kCodexPath, Error("readdir: denied")); },
       "readdir: denied", ""},
      {"selection refused by the prompt",
       [](RestoreWorld& t) {
         t.prompt_->Backups = {ProfileBackup("20260101000000"), Error("EOF")};
       },
       "EOF", ""},
      {"selection not among the listed",
       [](RestoreWorld& t) {
         t.prompt_->Backups = {ProfileBackup("20250101000000"), CodexBackup("20260102000000")};
       },
       "selected backup \"/home/u/.zshrc.mirap-backup-20250101000000\" is not a managed backup "
       "for /home/u/.zshrc",
       ""},
      {"listed entry that is no backup name",
       [](RestoreWorld& t) {
         t.files_->Lists[kCodexPath] = {{"/home/u/.codex/config.toml.bak", {}}};
       },
       "selected backup \"/home/u/.codex/config.toml.bak\" is not a managed backup for "
       "/home/u/.codex/config.toml",
       ""},
      {"no prompt", [](RestoreWorld& t) { t.prompt_ = nullptr; }, "prompt is unavailable", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each row, because a setup removes lists, queues answers or sets errors that
    // would carry over to the next row.
    RestoreWorld t;
    c.setup(t);
    EXPECT_THAT(t.Restore({}), ErrorIs(c.error));
    EXPECT_THAT(t.Changes(), IsEmpty());
    EXPECT_EQ(t.out_.str(), c.out);
  }
}

TEST_F(RestoreTest, MissingCollaborators) {
  Dependencies d = Deps();
  d.Files = nullptr;
  EXPECT_THAT(RunRestore(Context::Background(), {}, d), ErrorIs("backup store is unavailable"));
  // Starts again from a full set, so that only the Codex writer is absent in the second case.
  d = Deps();
  d.Codex = nullptr;
  EXPECT_THAT(RunRestore(Context::Background(), {}, d),
              ErrorIs("configuration writers are unavailable"));
}

TEST_F(RestoreTest, FailedCodexRestoreNeedsNoUndo) {
  files_->RestoreStates.emplace(kCodexPath, Error("invalid backup path"));
  EXPECT_THAT(Restore({.Latest = true}),
              ErrorIs("restore Codex /home/u/.codex/config.toml: invalid backup path"));
  // The one entry is the failed Codex attempt itself. The profile restore was not tried, and no
  // undo follows because the Codex restore did not succeed.
  EXPECT_EQ(Changes().size(), 1u);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(RestoreTest, FailedProfileRestoreRollsCodexBack) {
  // Newer than both listed backups, so the undo cannot be mistaken for a restore of the backup
  // that was chosen.
  const std::string kSelfBackup = CodexBackup("20260103000000").Path;
  struct Case {
    std::string name;
    files::RestoreState codex_state;
    std::function<void(RestoreWorld&)> setup;
    std::string error;
    std::string undo;
  };
  // The state returned by the Codex restore decides the undo: a backup path leads to
  // files.Restore, a created file to files.RollbackCreated. If the undo fails too, the message
  // carries both errors, the profile's first.
  const Case cases[] = {
      {"self-backup put back", SelfBackedUp(kSelfBackup), nullptr,
       "restore profile /home/u/.zshrc: disk full; Codex /home/u/.codex/config.toml rolled back",
       "files.Restore /home/u/.codex/config.toml " + kSelfBackup},
      {"created file deleted", Created(), nullptr,
       "restore profile /home/u/.zshrc: disk full; Codex /home/u/.codex/config.toml rolled back",
       "files.RollbackCreated /home/u/.codex/config.toml"},
      {"created file changed meanwhile", Created(),
       [](RestoreWorld& t) {
         t.files_->RollbackCreatedResult =
             Error("created target changed before rollback: /home/u/.codex/config.toml");
       },
       "restore profile /home/u/.zshrc: disk full; rollback Codex /home/u/.codex/config.toml "
       "failed: created target changed before rollback: /home/u/.codex/config.toml",
       "files.RollbackCreated /home/u/.codex/config.toml"},
      {"self-backup restore fails", SelfBackedUp(kSelfBackup),
       [](RestoreWorld& t) { t.files_->RestoreResult = Error("rename: busy"); },
       "restore profile /home/u/.zshrc: disk full; rollback Codex /home/u/.codex/config.toml "
       "failed: rename: busy",
       "files.Restore /home/u/.codex/config.toml " + kSelfBackup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreWorld t;
    t.files_->RestoreStates.emplace(kCodexPath, c.codex_state);
    // The code has nothing to do with the text; it only marks this error, so that the check below
    // can tell whether the cause survives the added message.
    t.files_->RestoreStates.emplace(kProfilePath,
                                    Error::WithCode(ErrorCode::kNotFound, "disk full"));
    if (c.setup) c.setup(t);
    auto status = t.Restore({.Latest = true});
    EXPECT_THAT(status, ErrorIs(c.error));
    // Callers can still test the code of the original profile error after the rollback text has
    // been wrapped around it.
    EXPECT_TRUE(Is(status.error(), ErrorCode::kNotFound));
    // The Codex restore, the failed profile restore and the undo, in that order; the undo is
    // therefore at index 2.
    ASSERT_EQ(t.Changes().size(), 3u);
    EXPECT_EQ(t.Changes()[2], c.undo);
    EXPECT_EQ(t.out_.str(), "");
  }
}

TEST_F(RestoreTest, CancellationAfterTheCodexRestoreUndoesIt) {
  const std::string kSelfBackup = CodexBackup("20260103000000").Path;
  files_->RestoreStates.emplace(kCodexPath, SelfBackedUp(kSelfBackup));
  // One cancelled run with the given result for the undo. The log is cleared so that each call is
  // judged alone.
  auto restore = [&](Status undo_result) {
    log_.clear();
    files_->RestoreResult = undo_result;
    // A new context for each run, since a cancelled one stays cancelled and would stop the second
    // run before it restored anything.
    const Context ctx = Context::WithCancel(Context::Background());
    // The cancellation arrives while the Codex file is being restored.
    files_->OnRestoreWithState = [ctx] { ctx.Cancel(); };
    return Restore({.Latest = true}, ctx);
  };
  EXPECT_THAT(restore(Ok()), ErrorIs("context canceled"));
  // The profile does not appear: the cancellation is noticed between the two restores. The undo
  // still runs although the context is already cancelled, which is what keeps the two files in
  // step.
  EXPECT_THAT(Changes(), ElementsAre("files.RestoreWithState /home/u/.codex/config.toml "
                                     "/home/u/.codex/config.toml.mirap-backup-20260102000000",
                                     "files.Restore /home/u/.codex/config.toml " + kSelfBackup));
  // After a clean undo the plain cancellation error is enough; when the undo fails, the message
  // must also say that the Codex file is still the restored one.
  EXPECT_THAT(restore(Error("rename: busy")),
              ErrorIs("restore cancelled: context canceled; rollback Codex "
                      "/home/u/.codex/config.toml failed: rename: busy"));
  EXPECT_EQ(out_.str(), "");
}

TEST_F(RestoreTest, CancelledBeforehandChangesNothing) {
  const Context ctx = Context::WithCancel(Context::Background());
  ctx.Cancel();
  EXPECT_THAT(Restore({.Latest = true}, ctx), ErrorIs("context canceled"));
  // The context is checked before the first listing, so not even a read is logged.
  EXPECT_THAT(log_, IsEmpty());
}

TEST(RollbackRestoreTest, FindsTheBackupTheRestoreTook) {
  CallLog log;
  FakeStore store(&log);
  const std::vector<files::Backup> before = {CodexBackup("20260101000000")};
  store.Lists[kCodexPath] = {CodexBackup("20260103000000"), CodexBackup("20260101000000")};
  // The empty state names neither a backup nor a created file, so the rollback compares the
  // listing with `before`. Only the stamp 20260103000000 is new, so that is the copy the restore
  // took.
  EXPECT_THAT(rollbackTarget(store, kCodexPath, before, {}), IsOk());
  EXPECT_EQ(log.back(),
            "files.Restore /home/u/.codex/config.toml " + CodexBackup("20260103000000").Path);

  // With no new entry there is nothing to roll back to, and the call must fail rather than restore
  // an older backup.
  store.Lists[kCodexPath] = before;
  EXPECT_THAT(rollbackRestore(store, kCodexPath, before),
              ErrorIs("no backup of /home/u/.codex/config.toml was taken by the restore to roll "
                      "back to"));

  store.ListErrors.emplace(kCodexPath, Error("readdir: denied"));
  EXPECT_THAT(rollbackRestore(store, kCodexPath, before), ErrorIs("readdir: denied"));
}

TEST(ValidateSelectedBackupTest, OnlyListedManagedBackupsOfTheTarget) {
  // The second entry lacks the managed suffix and the third belongs to a file in another
  // directory. Being listed is therefore not enough; the name must also fit the target.
  const std::vector<files::Backup> listed = {ProfileBackup("20260101000000"),
                                             {"/home/u/.zshrc.old", {}},
                                             {"/other/.zshrc.mirap-backup-20260101000000", {}}};
  EXPECT_THAT(validateSelectedBackup(kProfilePath, listed, listed[0]), IsOk());
  // The last candidate has a valid name for the target but is not in the list, which shows that
  // the name alone is not enough either.
  for (const files::Backup& refused : {listed[1], listed[2], ProfileBackup("20260105000000")}) {
    SCOPED_TRACE(refused.Path);
    EXPECT_THAT(validateSelectedBackup(kProfilePath, listed, refused),
                ErrorIs("selected backup " + text::Quote(refused.Path) +
                        " is not a managed backup for /home/u/.zshrc"));
  }
}

}  // namespace
}  // namespace vorlan::app
