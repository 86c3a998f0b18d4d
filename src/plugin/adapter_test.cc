/*
 * Tests the adapter manifest and its way onto the disk. The builder's tests stay in memory: they
 * parse a small manifest with Catalog(), sometimes change the result by hand, and compare the JSON
 * or the error. The EnsureMarketplaceTest cases go through MirrorRegistry into a temporary
 * directory, over a file system that can be told to fail a step or report another owner. They
 * check what is left on disk as well as what is returned, since a failed write must keep the
 * earlier adapter.
 */
#include "plugin/adapter.h"

#include <sys/stat.h>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/paths.h"
#include "json/reader.h"
#include "json/writer.h"
#include "os/testing/faulty_file_system.h"
#include "plugin/mirror_registry.h"
#include "tests/support/matchers.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_names.h"

namespace vorlan::plugin {
namespace {

using ::testing::ElementsAre;
using ::vorlan::testing::ErrorIs;
using ::vorlan::testing::FileMode;
using ::vorlan::testing::HasValue;
using ::vorlan::testing::IsOk;
using ::vorlan::testing::ListDir;
using ::vorlan::testing::MakeDirectory;
using ::vorlan::testing::PathExists;
using ::vorlan::testing::ReadFile;
using ::vorlan::testing::ScopedEnv;
using ::vorlan::testing::TempDir;
using ::vorlan::testing::WriteFile;

// Given to ParseMarketplace as the catalog's source, so it is the URL of each rewritten entry in
// kAdapter.
constexpr std::string_view kMirror = "https://git.example/vorlan/plugins.git";

// A mirror manifest with a plugin of each kind of source.
constexpr std::string_view kManifest = R"({
  "name": "openai-curated",
  "interface": {"displayName": "OpenAI"},
  "plugins": [
    {"name": " alpha ", "source": "./plugins/alpha", "description": "Does <a> things",
     "category": "Coding", "score": 1E2, "stars": 12345678901234567890123, "tiny": 1e400},
    {"source": {"source": "url", "url": "https://h/beta.git",   "future": true}, "name": "beta"},
    {"name": "whole", "source": "./"},
    {"name": "gamma", "source": {"source": "local", "path": "plugins/gamma", "ref": "ignored"}}
  ]
})";

// What the adapter of kManifest reads, byte for byte.
constexpr std::string_view kAdapter = R"json({
  "name": "mirror-market",
  "interface": {
    "displayName": "Vorlan OpenAI Plugins (Gitee mirror)"
  },
  "plugins": [
    {
      "category": "Coding",
      "description": "Does \u003ca\u003e things",
      "name": "alpha",
      "score": 1E2,
      "source": {
        "path": "./plugins/alpha",
        "ref": "feature/x",
        "source": "git-subdir",
        "url": "https://git.example/vorlan/plugins.git"
      },
      "stars": 12345678901234567890123,
      "tiny": 1e400
    },
    {
      "name": "beta",
      "source": {
        "source": "url",
        "url": "https://h/beta.git",
        "future": true
      }
    },
    {
      "name": "whole",
      "source": {
        "ref": "feature/x",
        "source": "url",
        "url": "https://git.example/vorlan/plugins.git"
      }
    },
    {
      "name": "gamma",
      "source": {
        "path": "plugins/gamma",
        "ref": "feature/x",
        "source": "git-subdir",
        "url": "https://git.example/vorlan/plugins.git"
      }
    }
  ]
})json";

// Parses a manifest with fixed source and ref "feature/x"; `marketplace` takes the place of the
// manifest's own name. ASSERT cannot be used in a function that returns a value, so a failed parse
// is recorded and an empty catalog returned, which keeps the test from reading a missing value.
MarketplaceCatalog Catalog(std::string_view manifest = kManifest,
                           std::string_view marketplace = "mirror-market") {
  Result<MarketplaceCatalog> catalog =
      ParseMarketplace(manifest, kMirror, "feature/x", marketplace);
  EXPECT_THAT(catalog, IsOk());
  return catalog.value_or(MarketplaceCatalog{});
}

TEST(BuildAdapterManifestTest, RewritesLocalSourcesIntoTheMirrorAndKeepsTheRest) {
  const Result<std::string> built = BuildAdapterManifest(Catalog());
  ASSERT_THAT(built, IsOk());
  EXPECT_EQ(*built, kAdapter);
  EXPECT_FALSE(built->ends_with("\n"));
}

TEST(BuildAdapterManifestTest, RefusesWhatCannotBeRegistered) {
  // Parsing accepts the empty path, as Catalog() expects success, so the refusal comes from the
  // builder.
  MarketplaceCatalog catalog = Catalog(R"({"plugins":[{"name":"a","source":""}]})");
  EXPECT_THAT(BuildAdapterManifest(catalog),
              ErrorIs("plugin \"a\" has an empty local source path"));

  catalog = Catalog();
  // Set after parsing, so that the builder's own check of the name is what answers.
  catalog.Marketplace = "a/b";
  EXPECT_THAT(BuildAdapterManifest(catalog),
              ErrorIs("plugin marketplace plugin \"a/b\" is not a safe path name"));
  catalog = Catalog();
  catalog.Source = " ";
  EXPECT_THAT(BuildAdapterManifest(catalog), ErrorIs("plugin marketplace source is empty"));
}

// The Codex CLI reads member names as they are written: what it reads
// under "name", "source", "url" and the rest is what the checks saw.
TEST(BuildAdapterManifestTest, ACaseVariantNeverCarriesAValuePastTheChecks) {
  // Members that differ only in case become one, and the later value stands. In the first entry
  // "Name" follows "NAME", so the name is "a"; in the second "URL" follows "url" and "ref" follows
  // "Ref", so the last URL and "v2" are written. The merged member also sits where the later one
  // stood: url comes after extra.
  const struct {
    std::string entry;
    std::string written;
  } cases[] = {
      {R"({"NAME":"../evil","Name":"a","SOURCE":"./a","about":1})",
       R"({"about":1,"name":"a","source":{"path":"./a","ref":"feature/x","source":"git-subdir",)"
       R"("url":"https://git.example/vorlan/plugins.git"}})"},
      {R"({"name":"a","source":{"source":"git","url":"https://me:pw@h/a.git",)"
       R"("extra":[1],"URL":"https://h/a.git","Ref":"v1","ref":"v2"}})",
       R"({"name":"a","source":{"source":"git","extra":[1],"url":"https://h/a.git","ref":"v2"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const Result<std::string> built =
        BuildAdapterManifest(Catalog(R"({"plugins":[)" + c.entry + "]}"));
    ASSERT_THAT(built, IsOk());
    Result<json::Value> adapter = json::Read(*built);
    ASSERT_THAT(adapter, IsOk());
    // The compact layout leaves out line feeds and indentation, so the expected text can stay on
    // one line.
    EXPECT_EQ(json::Write(adapter->Find("plugins")->Elements()[0], json::Layout::kCompact),
              c.written);
  }
}

TEST(BuildAdapterManifestTest, RefusesAnAdapterPastItsSizeLimit) {
  MarketplaceCatalog catalog = Catalog(R"({"plugins":[{"name":"a","source":"./a"}]})");
  // Measured without the new member, whose share is a line feed, 6 blanks, 7 bytes for "about" in
  // its quotes, 2 for the colon and blank, 2 for the value's quotes and 1 for the comma: 19 in
  // all. The comma is there because "about" sorts before "name". Each x takes one byte, as it
  // needs no escape.
  const std::string base = *BuildAdapterManifest(catalog);
  // The member and its line take 19 bytes beside the text.
  catalog.Entries[0].Raw["about"] =
      json::Value::String(std::string(kMaxAdapterBytes - base.size() - 19, 'x'));
  Result<std::string> built = BuildAdapterManifest(catalog);
  ASSERT_THAT(built, IsOk());
  // A manifest of exactly the limit is still accepted.
  EXPECT_EQ(built->size(), kMaxAdapterBytes);
  // One x more brings the manifest to kMaxAdapterBytes + 1, the smallest size that is refused.
  catalog.Entries[0].Raw["about"] =
      json::Value::String(std::string(kMaxAdapterBytes - base.size() - 18, 'x'));
  EXPECT_THAT(BuildAdapterManifest(catalog),
              ErrorIs("plugin marketplace adapter exceeds size limit"));
}

TEST(BuildAdapterManifestTest, WritesTheSourceOfAnEntryThatCameWithoutRawMembers) {
  MarketplaceCatalog catalog = Catalog();
  catalog.Entries.resize(1);
  // With no raw source to copy, the builder writes the source from the parsed fields. The expected
  // text shows that fields left empty, here the path and the ref, are not written at all.
  catalog.Entries[0].Raw.clear();
  catalog.Entries[0].Name = "made";
  catalog.Entries[0].Source = {.Kind = "git", .URL = "https://h/made.git", .SHA = "abc"};
  EXPECT_THAT(BuildAdapterManifest(catalog), HasValue(std::string(R"json({
  "name": "mirror-market",
  "interface": {
    "displayName": "Vorlan OpenAI Plugins (Gitee mirror)"
  },
  "plugins": [
    {
      "name": "made",
      "source": {
        "sha": "abc",
        "source": "git",
        "url": "https://h/made.git"
      }
    }
  ]
})json")));
}

// Runs EnsureMarketplace against a fresh directory. The root, codex-home, is not made beforehand,
// so a test can tell from its absence that nothing was written, and a test that needs it or a
// level below makes it itself.
class EnsureMarketplaceTest : public ::testing::Test {
 protected:
  std::string Root() const { return dir_.Join("codex-home"); }
  std::string AdapterDir() const {
    return dir_.Join("codex-home/vorlan-marketplaces/mirror-market");
  }
  std::string ManifestDirPath() const { return paths::Join(AdapterDir(), ".agents/plugins"); }
  std::string Target() const { return paths::Join(ManifestDirPath(), "marketplace.json"); }
  std::vector<std::string> ManifestDir() const { return ListDir(ManifestDirPath()); }

  // Builds a new registry for each call, so an earlier call can affect a later one only through
  // the disk and files_.
  Result<MarketplaceHandle> Ensure(const MarketplaceCatalog& catalog) {
    MirrorRegistry registry = NewMirrorRegistry(Root(), std::nullopt);
    // The registry holds a pointer to the fixture's file system, so faults set on files_ before
    // the call take effect in it.
    registry.Files = &files_;
    return registry.EnsureMarketplace(Context::Background(), catalog);
  }

  TempDir dir_;
  os::testing::FaultyFileSystem files_;
};

TEST_F(EnsureMarketplaceTest, WritesTheAdapterAndReplacesAnEarlierOne) {
  ASSERT_THAT(Ensure(Catalog()), HasValue(MarketplaceHandle{"mirror-market", AdapterDir()}));
  EXPECT_EQ(ReadFile(Target()), kAdapter);
  // The mode is set by Chmod, which the umask does not touch; the directories below do lose the
  // umask's bits.
  EXPECT_EQ(FileMode(Target()), vorlan::testing::ShownFileMode(0644));
  // The umask can be read only by setting it, so it is set to 0 and put back at once. A umask of
  // 077, for example, turns the expected 0755 into 0700.
  const auto mask = static_cast<mode_t>(::umask(0));
  ::umask(mask);
  for (const std::string& dir : {Root(), dir_.Join("codex-home/vorlan-marketplaces"), AdapterDir(),
                                 paths::Join(AdapterDir(), ".agents"), ManifestDirPath()}) {
    EXPECT_EQ(FileMode(dir), vorlan::testing::ShownDirectoryMode(static_cast<mode_t>(0755 & ~mask)))
        << dir;
  }

  // The second catalog has a single plugin, so its name in the file shows that the first adapter
  // was replaced. Its npm source is passed on and not rewritten.
  ASSERT_THAT(Ensure(Catalog(R"({"plugins":[{"name":"only","source":{"source":"npm"}}]})")),
              IsOk());
  EXPECT_THAT(ReadFile(Target()), ::testing::HasSubstr(R"("name": "only")"));
  // A temporary left over from either write would show up here.
  EXPECT_THAT(ManifestDir(), ElementsAre("marketplace.json"));
}

TEST_F(EnsureMarketplaceTest, ExistingDirectoriesKeepTheirPermissions) {
  // Narrower than the 0755 that new directories get, so a write that set the mode of existing ones
  // would open up the user's directory and fail the check.
  MakeDirectory(Root(), 0700);
  ASSERT_THAT(Ensure(Catalog()), IsOk());
  EXPECT_EQ(FileMode(Root()), vorlan::testing::ShownDirectoryMode(0700));
}

TEST_F(EnsureMarketplaceTest, WritesNothingForABadNameOrRoot) {
  MarketplaceCatalog catalog = Catalog();
  // Each name would leave or blur the single level kept for it: "a/b" and "a\\b" span two levels,
  // ".." climbs out, and an empty name adds none. The backslash is refused on every platform, not
  // just where it separates paths.
  for (const auto& [name, message] :
       {std::pair{"a/b", R"(plugin marketplace plugin "a/b" is not a safe path name)"},
        std::pair{"..", R"(plugin marketplace plugin ".." is not a safe path name)"},
        std::pair{"a\\b", R"(plugin marketplace plugin "a\\b" is not a safe path name)"},
        std::pair{"", "plugin marketplace contains a plugin with an empty name"}}) {
    catalog.Marketplace = name;
    EXPECT_THAT(Ensure(catalog), ErrorIs(message));
  }
  catalog = Catalog(R"({"plugins":[{"name":"a","source":""}]})");
  EXPECT_THAT(Ensure(catalog), ErrorIs("plugin \"a\" has an empty local source path"));
  // Holds after all the refusals above: name and entries are checked before the first directory is
  // made.
  EXPECT_FALSE(PathExists(Root()));

  // Ensure() uses the fixture's root, so the blank root needs a registry of its own.
  MirrorRegistry registry = NewMirrorRegistry("  ", std::nullopt);
  EXPECT_THAT(registry.EnsureMarketplace(Context::Background(), Catalog()),
              ErrorIs("plugin marketplace adapter root is empty"));
}

TEST_F(EnsureMarketplaceTest, LeavesALinkOrDirectoryInPlaceOfTheManifestAlone) {
  // The content is read again at the end, to show that the write did not go through the link.
  WriteFile(dir_.Join("elsewhere.json"), "theirs");
  std::filesystem::create_directories(ManifestDirPath());
  vorlan::testing::MakeLinkOrDirectory(dir_.Join("elsewhere.json"), Target());

  EXPECT_THAT(Ensure(Catalog()), ErrorIs("check plugin marketplace adapter target: target is not a "
                                         "regular file: " +
                                         Target()));
  EXPECT_EQ(ReadFile(dir_.Join("elsewhere.json")), "theirs");
  // The manifest's name is still taken by what the test put there, and no temporary lies beside
  // it, as the target is checked before one is created.
  EXPECT_THAT(ManifestDir(), ElementsAre("marketplace.json"));
}

// Below the home directory every link is refused, root's too: root runs
// the program, and then every link is root's.
TEST_F(EnsureMarketplaceTest, RefusesALinkOnTheWayWhoeverOwnsIt) {
  VORLAN_REQUIRE_SYMLINKS();
  // Puts the temporary directory, and so each level tried below, under the home directory, where
  // the strict rule applies.
  const ScopedEnv home("HOME", dir_.path());
  for (const std::string level : {"codex-home", "codex-home/vorlan-marketplaces",
                                  "codex-home/vorlan-marketplaces/mirror-market",
                                  "codex-home/vorlan-marketplaces/mirror-market/.agents"}) {
    // Ownership is only reported by the faulty file system, so both cases run without the test
    // having to be root.
    for (const bool roots : {true, false}) {
      SCOPED_TRACE(level + (roots ? " of root's" : " of the user's"));
      // Clears the last round's link, which would otherwise stand in the way of a deeper level.
      // remove_all deletes a link itself and does not follow it.
      std::filesystem::remove_all(dir_.Join("codex-home"));
      std::filesystem::remove_all(dir_.Join("other"));
      // Makes the parents only, since the level itself is to be the link. For "codex-home" that
      // parent is the temporary directory, which already exists.
      std::filesystem::create_directories(paths::Dir(dir_.Join(level)));
      MakeDirectory(dir_.Join("other"), 0755);
      const std::string link = dir_.Join(level);
      ASSERT_TRUE(vorlan::testing::MakeSymlink(dir_.Join("other"), link));
      files_.ReportOwner(link, !roots, roots);
      EXPECT_THAT(
          Ensure(Catalog()),
          ErrorIs("create plugin marketplace adapter: unsafe directory component: " + link));
      // An empty directory behind the link shows that the refusal came before anything was made
      // through it.
      EXPECT_THAT(ListDir(dir_.Join("other")), ElementsAre());
    }
  }
}

TEST_F(EnsureMarketplaceTest, RemovesTheTemporariesOfAKilledWriteOnly) {
  // A day back, old enough to count as left behind by a killed write.
  const auto old = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) -
                   std::chrono::hours(24);
  std::filesystem::create_directories(ManifestDirPath());
  // Only the first name goes: it is old, has the adapter's prefix and looks like a temporary's
  // name. The second is fresh and may belong to a write still running, the third has the prefix
  // but another form, and the last two lack the prefix.
  for (const char* name : {".marketplace-Stale1", ".marketplace-Fresh1", ".marketplace-x.tmp",
                           ".mirap-tmp-Stale2", "notes"}) {
    WriteFile(paths::Join(ManifestDirPath(), name), "partial");
    if (std::string_view(name) != ".marketplace-Fresh1") {
      vorlan::testing::SetModified(paths::Join(ManifestDirPath(), name), old);
    }
  }
  ASSERT_THAT(Ensure(Catalog()), IsOk());
  EXPECT_THAT(ManifestDir(), ElementsAre(".marketplace-Fresh1", ".marketplace-x.tmp",
                                         ".mirap-tmp-Stale2", "marketplace.json", "notes"));
}

TEST_F(EnsureMarketplaceTest, AFailedStepLeavesTheEarlierAdapterAndNoTemporary) {
  ASSERT_THAT(Ensure(Catalog()), IsOk());
  // Differs from the catalog already written, so finding kAdapter in the target afterwards proves
  // that the failed call did not replace it.
  const MarketplaceCatalog next = Catalog(R"({"plugins":[{"name":"next","source":"./n"}]})");
  // Temporary names differ from run to run, so the messages are compared with the varying part as
  // "*" and the directory as "DIR".
  const std::string temp = paths::Join("DIR", ".marketplace-*");
  const struct {
    os::testing::Op op;
    std::string message;  // as MaskTempNames gives it
  } cases[] = {
      {os::testing::Op::kCreateTemp,
       "create plugin marketplace adapter temporary file: open " + temp + ": input/output error"},
      {os::testing::Op::kWrite,
       "write plugin marketplace adapter: write " + temp + ": no space left on device"},
      {os::testing::Op::kChmod,
       "set plugin marketplace adapter permissions: chmod " + temp + ": input/output error"},
      {os::testing::Op::kClose,
       "close plugin marketplace adapter: close " + temp + ": input/output error"},
      {os::testing::Op::kRename, "replace plugin marketplace adapter: rename " + temp + " " +
                                     paths::Join("DIR", "marketplace.json") +
                                     ": input/output error"},
  };
  for (const auto& c : cases) {
    // A new file system drops the fault of the case before; it keeps its address, which is what
    // the registry is given.
    files_ = os::testing::FaultyFileSystem();
    files_.Fail(c.op, 0, ".marketplace-");
    const Result<MarketplaceHandle> ensured = Ensure(next);
    // Fatal, because the next check reads the error, which a successful result does not have.
    ASSERT_FALSE(ensured.has_value()) << c.message;
    EXPECT_EQ(vorlan::testing::MaskTempNames(ensured.error().Message(), ".marketplace-",
                                             ManifestDirPath()),
              c.message);
    EXPECT_EQ(ReadFile(Target()), kAdapter);
    // Covers the removal too: from the write on, each failure happens with a temporary already on
    // disk.
    EXPECT_THAT(ManifestDir(), ElementsAre("marketplace.json"));
  }
}

}  // namespace
}  // namespace vorlan::plugin
