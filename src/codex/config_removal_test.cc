/*
 * Checks that a removal takes our lines out of config.toml, keeps the user's and reports what it
 * did. The first tests work on a real temporary directory: put a file in place, call
 * RemoveManaged, then compare the file, its backups and the returned result. The fault tests make
 * the same call over a file system that fails at a chosen call. Their counts follow the order in
 * which a rewriting removal lists the directory: the sweep of temporaries, the backups before, the
 * write, the backups after. A listing added or dropped in that path shifts them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "base/paths.h"
#include "codex/config_lines.h"
#include "codex/config_writer.h"
#include "codex/testing/config_expectations.h"
#include "os/testing/faulty_file_system.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"

namespace vorlan::codex {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;
using vorlan::os::test_support::FaultyFileSystem;
using vorlan::os::test_support::Op;
using vorlan::test_support::ErrorIs;
using vorlan::test_support::HasValue;
using vorlan::test_support::IsOk;
using vorlan::test_support::TempDir;

// Full paths of the backups in `dir`, so that they compare directly with the BackupPath of a
// result. The name's prefix passes over config.toml itself and anything else in the directory.
std::vector<std::string> backupsIn(const std::string& dir) {
  std::vector<std::string> backups;
  for (const std::string& name : test_support::ListDir(dir)) {
    if (name.starts_with("config.toml.mirap-backup-")) backups.push_back(paths::Join(dir, name));
  }
  return backups;
}

// The file goes altogether when only blank lines or a bare feature header would be left. In
// "\n[features]\ngoals = true\n\n" the flag is taken out, the trimmed rest equals the header, and
// textOf empties it, which sends RemoveManaged to Store.Remove instead of a rewrite.
TEST(RemoveManagedTest, DeletesAFileHoldingOnlyManagedContent) {
  struct Case {
    std::string name;
    std::string before;  // "" for a file written into an empty configuration
  };
  const Case cases[] = {
      {"written into an empty file", ""},
      {"bare feature table left", "\n[features]\ngoals = true\n\n"},
      {"provider table without comment",
       "model = \"x\"\n[ model_providers.OpenAI ]\nbase_url = \"y\"\n\n"},
  };
  for (const Case& c : cases) {
    TempDir temp;
    const ConfigWriter writer = configWriterIn(temp.path());
    // This case lets the writer make its own file, so block, provider table and feature flags are
    // taken out together, just as a write leaves them.
    if (c.before.empty()) {
      ASSERT_THAT(writer.Write("gpt-5").Done, IsOk());
    } else {
      test_support::WriteFile(writer.Path(), c.before);
    }
    // Read back rather than taken from the case, since Write made the first one. The backup has to
    // hold exactly this content.
    const std::string before = test_support::ReadFile(writer.Path());

    const auto removed = writer.RemoveManaged();
    ASSERT_THAT(removed.Done, IsOk()) << c.name;
    EXPECT_EQ(removed.Value.Path, writer.Path());
    EXPECT_TRUE(removed.Value.Changed);
    // A deletion sets Changed and Removed, where a rewrite sets Changed alone.
    EXPECT_TRUE(removed.Value.Removed);
    EXPECT_FALSE(test_support::PathExists(writer.Path())) << c.name;
    EXPECT_THAT(backupsIn(temp.path()), ElementsAre(removed.Value.BackupPath)) << c.name;
    EXPECT_EQ(test_support::ReadFile(removed.Value.BackupPath), before);
    // With the file gone, Inspect gives the default status and no error.
    EXPECT_THAT(writer.Inspect(), HasValue(ConfigStatus{}));
  }
}

// Each case compares the whole file, so the user's order, comments and blank lines count as well
// as the keys. Blank lines under a dropped provider table go with it, while one above it belongs
// to the lines before and stays: "top = 1", a blank line, the table, two blank lines and "[other]"
// come out with a single blank line.
TEST(RemoveManagedTest, KeepsTheUsersSettings) {
  struct Case {
    std::string name;
    std::string before;
    std::string after;
  };
  const std::string block = expectedBlock("\"gpt-5\"");
  // A provider table that stays keeps our name: Codex refuses one without.
  const Case cases[] = {
      {"user keys in the provider and feature tables",
       block +
           "# my settings\napproval_policy = \"on-request\"\n\n"
           "[model_providers.OpenAI]# relay\n" +
           expectedProviderLines() + "request_max_retries = 4\n\n[features]\n" + kFeatureLines +
           "web_search_request = true\n\n[profiles.fast]\nmodel = \"mine\"\nname = \"kept\"\n\n",
       "# my settings\napproval_policy = \"on-request\"\n\n"
       "[model_providers.OpenAI]# relay\nname = \"OpenAI\"\nrequest_max_retries = 4\n\n[features]\n"
       "web_search_request = true\n\n[profiles.fast]\nmodel = \"mine\"\nname = \"kept\"\n"},
      {"a comment keeps the provider table",
       "[model_providers.OpenAI]\n# my note\nname = \"OpenAI\"\nbase_url = \"x\"\n\n[other]\nkey = "
       "1\n",
       "[model_providers.OpenAI]\n# my note\nname = \"OpenAI\"\n\n[other]\nkey = 1\n"},
      {"a comment on the provider header keeps it",
       "[model_providers.OpenAI] # relay\nenv_key = \"MIRAP_API_KEY\"\n[other]\nk = 1\n",
       "[model_providers.OpenAI] # relay\n[other]\nk = 1\n"},
      {"an emptied provider table goes with its blank lines",
       "top = 1\n\n[model_providers.OpenAI]\nname = \"OpenAI\"\n\n\n[other]\nk = 1\n",
       "top = 1\n\n[other]\nk = 1\n"},
      {"other tables stay even when empty", "[features]\ngoals = true\n[other]\r\n",
       "[features]\n[other]\n"},
      {"legacy root keys", generatedLine() + "\nnetwork_access = true\nmodel = \"x\"\nuser = 1\n",
       generatedLine() + "\nuser = 1\n"},
      {"a byte-order mark stays first", "\xEF\xBB\xBF" + block + "user = 1\r\n",
       "\xEF\xBB\xBFuser = 1\n"},
      {"lines inside strings are text",
       block + "s = '''\nmodel = \"x\"\n# <<< Mirap managed Codex config <<<\n'''\n"
               "[\"features\"]\ngoals = true\nmine = true\n",
       "s = '''\nmodel = \"x\"\n# <<< Mirap managed Codex config <<<\n'''\n"
       "[\"features\"]\nmine = true\n"},
      {"our keys in dotted form",
       "model_providers.OpenAI.name = \"OpenAI\"\nfeatures.goals = true\nu = 1\n", "u = 1\n"},
      {"damaged block: keys go, markers stay",
       "# >>> Mirap managed Codex config >>>\n" + block + "user = 1\n",
       "# >>> Mirap managed Codex config >>>\n# >>> Mirap managed Codex config >>>\n" +
           generatedLine() + "\n# <<< Mirap managed Codex config <<<\nuser = 1\n"},
  };
  // Whether a provider table that stays has a name depends on the file. Under "# my note" there
  // was a name line, and it is kept. Under "# relay" there was only our env_key, so removedLines
  // finds no name to keep and the header stands alone.
  for (const Case& c : cases) {
    TempDir temp;
    const ConfigWriter writer = configWriterIn(temp.path());
    test_support::WriteFile(writer.Path(), c.before);

    const auto removed = writer.RemoveManaged();
    ASSERT_THAT(removed.Done, IsOk()) << c.name;
    const std::string content = test_support::ReadFile(writer.Path());
    // Once a file is rewritten its carriage returns are gone too: "[other]\r\n" is expected as
    // "[other]\n".
    EXPECT_EQ(content, c.after) << c.name;
    EXPECT_TRUE(parseToml(content)) << c.name;
    EXPECT_EQ(test_support::FileMode(writer.Path()), test_support::ShownFileMode(0600));
    const auto backups = backupsIn(temp.path());
    // One removal makes one backup. RemoveManaged learns its path by comparing the listings before
    // and after the write.
    ASSERT_THAT(backups, SizeIs(1)) << c.name;
    EXPECT_EQ(removed.Value, (files::RemovalResult{writer.Path(), true, false, backups[0]}));
    EXPECT_EQ(test_support::ReadFile(backups[0]), c.before);

    // A second removal must change nothing, even where our name line was kept. removedLines takes
    // that line out, sees that the table still stands and keeps the line again, so the text equals
    // the file and RemoveManaged returns before it writes.
    const auto again = writer.RemoveManaged();
    ASSERT_THAT(again.Done, IsOk());
    EXPECT_EQ(again.Value, (files::RemovalResult{writer.Path(), false, false, ""})) << c.name;
  }
}

// Both contents would come out different from a rewrite: one has carriage returns, the other lacks
// its last line feed. RemoveManaged therefore has to compare before it writes, which also spares
// the 0644 mode and makes no backup.
TEST(RemoveManagedTest, LeavesFilesWithoutManagedContentUntouched) {
  for (const std::string content : {"a = 1\r\n[t]\r\nb = 2\r\n\r\n", "x = 1"}) {
    TempDir temp;
    const ConfigWriter writer = configWriterIn(temp.path());
    test_support::WriteFile(writer.Path(), content, 0644);
    const auto removed = writer.RemoveManaged();
    ASSERT_THAT(removed.Done, IsOk());
    EXPECT_EQ(removed.Value, (files::RemovalResult{writer.Path(), false, false, ""}));
    EXPECT_EQ(test_support::ReadFile(writer.Path()), content);
    EXPECT_EQ(test_support::FileMode(writer.Path()), test_support::ShownFileMode(0644));
    EXPECT_THAT(test_support::ListDir(temp.path()), ElementsAre("config.toml"));
  }

  // A home directory that does not exist is no error: there is no file to read, hence nothing to
  // remove.
  TempDir temp;
  const ConfigWriter missing = configWriterIn(temp.Join("none"));
  const auto removed = missing.RemoveManaged();
  ASSERT_THAT(removed.Done, IsOk());
  EXPECT_EQ(removed.Value, (files::RemovalResult{missing.Path(), false, false, ""}));
}

TEST(RemoveManagedTest, UFEFFThatComesFirstStaysTextInAFileWithoutAMark) {
  // U+FEFF opens a line of the user's; taken for a mark it would show that
  // line as "model", which a second removal would then take out.
  const std::string line = "\xEF\xBB\xBFmodel = \"mine\"\n";
  TempDir temp;
  const ConfigWriter writer = configWriterIn(temp.path());
  test_support::WriteFile(writer.Path(), "model = \"x\"\n" + line);
  ASSERT_THAT(writer.RemoveManaged().Done, IsOk());
  // The kept text begins with U+FEFF and the file had no mark, so withMark writes an empty line
  // first. The character is then no longer at the start of the file, where it would be split off
  // as a mark.
  EXPECT_EQ(test_support::ReadFile(writer.Path()), "\n" + line);
  const auto again = writer.RemoveManaged();
  ASSERT_THAT(again.Done, IsOk());
  EXPECT_FALSE(again.Value.Changed);

  // A file with a mark keeps it, and only it, in front.
  test_support::WriteFile(writer.Path(), "\xEF\xBB\xBFmodel = \"x\"\nuser = 1\n");
  // SplitByteOrderMark takes the mark off before the lines are read, which is why "model" is
  // recognized right behind it. withMark puts the mark back.
  ASSERT_THAT(writer.RemoveManaged().Done, IsOk());
  EXPECT_EQ(test_support::ReadFile(writer.Path()), "\xEF\xBB\xBFuser = 1\n");
}

TEST(RemoveManagedTest, RefusesToLeaveTheLegacyCommentFirstAboveTheUsersObsoleteKey) {
  // Without "model" first the file would read as the legacy layout, and a
  // second removal would take the user's network_access out.
  const std::string before = "model = \"x\"\n" + generatedComment() + "\nnetwork_access = true\n";
  TempDir temp;
  const ConfigWriter writer = configWriterIn(temp.path());
  test_support::WriteFile(writer.Path(), before);
  EXPECT_THAT(writer.RemoveManaged().Done,
              ErrorIs("refusing to change " + writer.Path() +
                      ": line 2: this comment would come first and mark the file as written by "
                      "an old version, whose network_access a later removal takes out; move or "
                      "remove the comment"));
  // checkLayoutKept comes before the backup and the write, so a refusal leaves the file as it was.
  EXPECT_EQ(test_support::ReadFile(writer.Path()), before);

  // With no such key left there is nothing for the layout to take.
  test_support::WriteFile(writer.Path(), "model = \"x\"\n" + generatedComment() + "\nuser = 1\n");
  ASSERT_THAT(writer.RemoveManaged().Done, IsOk());
  EXPECT_EQ(test_support::ReadFile(writer.Path()), generatedComment() + "\nuser = 1\n");
}

// Runs a write and then a removal, so that the lines under the user's two headers are ones the
// writer put there. The user's http_headers and x have to be found in their old places.
TEST(RemoveManagedTest, AfterRemovalInspectFindsOnlyTheUsersValues) {
  TempDir temp;
  const ConfigWriter writer = configWriterIn(temp.path());
  test_support::WriteFile(writer.Path(),
                          "[model_providers.OpenAI]\nhttp_headers = {}\n[features]\nx = true\n");
  ASSERT_THAT(writer.Write("gpt-5").Done, IsOk());
  ASSERT_THAT(writer.RemoveManaged().Done, IsOk());
  // Base URL, model and key name are empty again. The name that stays in the provider table does
  // not make the file count as configured.
  EXPECT_THAT(writer.Inspect(), HasValue(ConfigStatus{true, false, "", "", "", false}));
  // Codex refuses a provider table without a name.
  EXPECT_EQ(
      test_support::ReadFile(writer.Path()),
      "[model_providers.OpenAI]\nname = \"OpenAI\"\nhttp_headers = {}\n[features]\nx = true\n");
}

// Holds a file that a removal rewrites and does not delete: our block above "user = 1". SetUp
// writes it directly, not through files_, so it uses up none of the counted calls. writer_ is
// initialized from temp_ and files_, which must be declared before it.
class RemoveManagedFaultTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::WriteFile(writer_.Path(), original_); }

  TempDir temp_;
  FaultyFileSystem files_;
  ConfigWriter writer_ = configWriterIn(temp_.path(), files_);
  const std::string original_ = expectedBlock("\"gpt-5\"") + "user = 1\n";
};

// The second listing is the one of the backups before the rewrite. Without it the new backup could
// not be told from older ones, so RemoveManaged gives up before it writes.
TEST_F(RemoveManagedFaultTest, FailedFirstListingChangesNothing) {
  files_.Fail(Op::kReadDir, 2);  // after the sweep of stale temporaries
  const auto removed = writer_.RemoveManaged();
  EXPECT_THAT(removed.Done, ErrorIs("open " + temp_.path() + ": input/output error"));
  EXPECT_EQ(removed.Value, (files::RemovalResult{writer_.Path(), false, false, ""}));
  EXPECT_EQ(test_support::ReadFile(writer_.Path()), original_);
  EXPECT_THAT(backupsIn(temp_.path()), IsEmpty());
}

// The first rename is the one that would put the temporary file over config.toml, as the message
// shows. It fails, so the old file is still in place and the result reports no change. Whether a
// backup is left behind is not checked here.
TEST_F(RemoveManagedFaultTest, FailedRewriteChangesNothing) {
  files_.Fail(Op::kRename, 1);
  const auto removed = writer_.RemoveManaged();
  ASSERT_FALSE(removed.succeeded());
  // The temporary file's name has a part that the test cannot know, so only the two ends of the
  // message are compared.
  EXPECT_THAT(removed.error().Message(),
              ::testing::AllOf(StartsWith("rename " + temp_.Join(".mirap-tmp-")),
                               ::testing::EndsWith(" " + writer_.Path() + ": input/output error")));
  EXPECT_EQ(removed.Value, (files::RemovalResult{writer_.Path(), false, false, ""}));
  EXPECT_EQ(test_support::ReadFile(writer_.Path()), original_);
}

TEST_F(RemoveManagedFaultTest, FailedListingAfterTheRewritePutsTheContentBack) {
  // The removal's sweep of stale temporaries and the write each list the
  // directory once themselves.
  files_.Fail(Op::kReadDir, 4);
  // The rewrite has succeeded by now and only the path of its backup is unknown. RemoveManaged
  // writes the old content back, reports no change and returns the listing's error with its own
  // prefix.
  const auto removed = writer_.RemoveManaged();
  EXPECT_THAT(removed.Done,
              ErrorIs("list Codex backups: open " + temp_.path() + ": input/output error"));
  EXPECT_EQ(removed.Value, (files::RemovalResult{writer_.Path(), false, false, ""}));
  EXPECT_EQ(test_support::ReadFile(writer_.Path()), original_);
  // One backup of the original, one of the rewritten file.
  EXPECT_THAT(backupsIn(temp_.path()), SizeIs(2));
}

// The host's file system until the listing after the rewrite (the fourth:
// the removal's sweep and the write list the directory once each), which
// fails and leaves every later file creation failing too.
class BreaksAtListingAfterTheRewrite final : public os::FileSystem {
 public:
  Result<os::FileInfo> Lstat(std::string_view path) const override { return host().Lstat(path); }
  Result<os::FileInfo> Stat(std::string_view path) const override { return host().Stat(path); }
  Result<std::unique_ptr<os::File>> OpenForReading(std::string_view path) const override {
    return host().OpenForReading(path);
  }
  Result<std::unique_ptr<os::File>> CreateTemp(std::string_view dir,
                                               std::string_view prefix) const override {
    // The restore creates a temporary file for its write, so refusing one is enough to stop it.
    // The rewrite itself gets through because broken_ is still false at that point.
    if (broken_) return Error("create refused");
    return host().CreateTemp(dir, prefix);
  }
  Result<std::unique_ptr<os::File>> CreateExclusive(std::string_view path,
                                                    os::FileMode mode) const override {
    return host().CreateExclusive(path, mode);
  }
  Result<std::string> ResolveLinks(std::string_view path) const override {
    return host().ResolveLinks(path);
  }
  Status Rename(std::string_view from, std::string_view to) const override {
    return host().Rename(from, to);
  }
  Status RenameNoReplace(std::string_view from, std::string_view to) const override {
    return host().RenameNoReplace(from, to);
  }
  Status Link(std::string_view from, std::string_view to) const override {
    return host().Link(from, to);
  }
  Status Remove(std::string_view path) const override { return host().Remove(path); }
  Status Mkdir(std::string_view path, os::FileMode mode) const override {
    return host().Mkdir(path, mode);
  }
  Result<std::vector<std::string>> ReadDirNames(std::string_view dir) const override {
    // The count goes up before it is compared, so the fourth call itself fails, and later ones
    // reach the host again. Setting broken_ here ties both faults to the moment after the rewrite.
    if (++listings_ == 4) {
      broken_ = true;
      return Error("listing refused");
    }
    return host().ReadDirNames(dir);
  }
  Status SyncDirectory(std::string_view dir) const override { return host().SyncDirectory(dir); }

 private:
  static const os::FileSystem& host() { return os::HostFileSystem(); }
  // The interface's methods are const, so the count and the flag have to be mutable.
  mutable int listings_ = 0;
  mutable bool broken_ = false;
};

// A failed removal can still report Changed: the rewritten file stays because the old content
// could not be put back. BackupPath is empty, as the listing that would have given it failed.
TEST_F(RemoveManagedFaultTest, FailedRestoreReportsTheChange) {
  const BreaksAtListingAfterTheRewrite breaking;
  // Replaces the fixture's store before the removal starts, so that its listings are counted from
  // one.
  writer_.Store = files::FileStore(breaking, Now);
  const auto removed = writer_.RemoveManaged();
  EXPECT_THAT(removed.Done,
              ErrorIs("list Codex backups: listing refused; restore Codex config: create refused"));
  // The listing's error is wrapped with %w and can be reached as the cause. The restore's error is
  // added with %v and is there as text only.
  ASSERT_NE(removed.error().Cause(), nullptr);
  EXPECT_EQ(removed.error().Cause()->Message(), "listing refused");
  EXPECT_EQ(removed.Value, (files::RemovalResult{writer_.Path(), true, false, ""}));
  EXPECT_EQ(test_support::ReadFile(writer_.Path()), "user = 1\n");
}

}  // namespace
}  // namespace vorlan::codex
