#include "plugin/adapter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "os/testing/faulty_file_system.h"
#include "plugin/mirror_registry.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"

namespace vorlan::plugin {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using ::vorlan::testing::ErrorIs;
using ::vorlan::testing::HasValue;
using ::vorlan::testing::IsOk;
using ::vorlan::testing::ListDir;
using ::vorlan::testing::PathExists;
using ::vorlan::testing::ReadFile;
using ::vorlan::testing::TempDir;
using ::vorlan::testing::WriteFile;

constexpr std::string_view kMirror = "https://git.example/vorlan/plugins.git";

// A mirror manifest with a plugin of each kind of source.
constexpr std::string_view kManifest = R"({
  "name": "openai-curated",
  "interface": {"displayName": "OpenAI"},
  "plugins": [
    {"name": " alpha ", "source": "./plugins/alpha", "description": "Does <a> things",
     "category": "Coding"},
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
      "source": {
        "path": "./plugins/alpha",
        "ref": "feature/x",
        "source": "git-subdir",
        "url": "https://git.example/vorlan/plugins.git"
      }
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
  MarketplaceCatalog catalog = Catalog(R"({"plugins":[{"name":"a","source":""}]})");
  EXPECT_THAT(BuildAdapterManifest(catalog),
              ErrorIs("plugin \"a\" has an empty local source path"));

  catalog = Catalog();
  catalog.Marketplace = "a/b";
  EXPECT_THAT(BuildAdapterManifest(catalog),
              ErrorIs("plugin marketplace plugin \"a/b\" is not a safe path name"));
  catalog = Catalog();
  catalog.Source = " ";
  EXPECT_THAT(BuildAdapterManifest(catalog), ErrorIs("plugin marketplace source is empty"));
}

TEST(BuildAdapterManifestTest, WritesTheSourceOfAnEntryThatCameWithoutRawMembers) {
  MarketplaceCatalog catalog = Catalog();
  catalog.Entries.resize(1);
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

class EnsureMarketplaceTest : public ::testing::Test {
 protected:
  std::string Root() const { return dir_.Join("codex-home"); }
  std::string AdapterDir() const { return Root() + "/vorlan-marketplaces/mirror-market"; }
  std::string Target() const { return AdapterDir() + "/.agents/plugins/marketplace.json"; }
  std::vector<std::string> ManifestDir() const {
    return ListDir(AdapterDir() + "/.agents/plugins");
  }

  Result<MarketplaceHandle> Ensure(const MarketplaceCatalog& catalog) {
    MirrorRegistry registry = NewMirrorRegistry(Root(), std::nullopt);
    registry.Files = &files_;
    return registry.EnsureMarketplace(Context::Background(), catalog);
  }

  TempDir dir_;
  os::testing::FaultyFileSystem files_;
};

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST_F(EnsureMarketplaceTest, WritesTheAdapterAndReplacesAnEarlierOne) {
  ASSERT_THAT(Ensure(Catalog()), HasValue(MarketplaceHandle{"mirror-market", AdapterDir()}));
  EXPECT_EQ(ReadFile(Target()), kAdapter);
  EXPECT_EQ(ModeOf(Target()), 0644u);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (const std::string& dir : {Root(), Root() + "/vorlan-marketplaces", AdapterDir(),
                                 AdapterDir() + "/.agents", AdapterDir() + "/.agents/plugins"}) {
    EXPECT_EQ(ModeOf(dir), 0755u & ~mask) << dir;
  }

  ASSERT_THAT(Ensure(Catalog(R"({"plugins":[{"name":"only","source":{"source":"npm"}}]})")),
              IsOk());
  EXPECT_THAT(ReadFile(Target()), ::testing::HasSubstr(R"("name": "only")"));
  EXPECT_THAT(ManifestDir(), ElementsAre("marketplace.json"));
}

TEST_F(EnsureMarketplaceTest, ExistingDirectoriesKeepTheirPermissions) {
  ASSERT_EQ(::mkdir(Root().c_str(), 0700), 0);
  ASSERT_THAT(Ensure(Catalog()), IsOk());
  EXPECT_EQ(ModeOf(Root()), 0700u);
}

TEST_F(EnsureMarketplaceTest, WritesNothingForABadNameOrRoot) {
  MarketplaceCatalog catalog = Catalog();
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
  EXPECT_FALSE(PathExists(Root()));

  MirrorRegistry registry = NewMirrorRegistry("  ", std::nullopt);
  EXPECT_THAT(registry.EnsureMarketplace(Context::Background(), Catalog()),
              ErrorIs("plugin marketplace adapter root is empty"));
}

TEST_F(EnsureMarketplaceTest, LeavesALinkInPlaceOfTheManifestAlone) {
  WriteFile(dir_.Join("elsewhere.json"), "theirs");
  ASSERT_EQ(::mkdir(Root().c_str(), 0755), 0);
  ASSERT_EQ(::system(("mkdir -p '" + AdapterDir() + "/.agents/plugins'").c_str()), 0);
  ASSERT_EQ(::symlink(dir_.Join("elsewhere.json").c_str(), Target().c_str()), 0);

  EXPECT_THAT(Ensure(Catalog()), ErrorIs("check plugin marketplace adapter target: target is not a "
                                         "regular file: " +
                                         Target()));
  EXPECT_EQ(ReadFile(dir_.Join("elsewhere.json")), "theirs");
  EXPECT_THAT(ManifestDir(), ElementsAre("marketplace.json"));
}

TEST_F(EnsureMarketplaceTest, RefusesALinkOnTheWay) {
  ASSERT_EQ(::mkdir(Root().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir_.Join("other").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(dir_.Join("other").c_str(), (Root() + "/vorlan-marketplaces").c_str()), 0);
  // Tests run as root, whose own links pass; this one is the user's.
  files_.ReportOwner(Root() + "/vorlan-marketplaces", true, false);
  EXPECT_THAT(Ensure(Catalog()),
              ErrorIs("create plugin marketplace adapter: unsafe directory component: " + Root() +
                      "/vorlan-marketplaces"));
  EXPECT_THAT(ListDir(dir_.Join("other")), ElementsAre());
}

TEST_F(EnsureMarketplaceTest, AFailedStepLeavesTheEarlierAdapterAndNoTemporary) {
  ASSERT_THAT(Ensure(Catalog()), IsOk());
  const MarketplaceCatalog next = Catalog(R"({"plugins":[{"name":"next","source":"./n"}]})");
  const std::string dir = AdapterDir() + "/.agents/plugins";
  const struct {
    os::testing::Op op;
    std::string pattern;
  } cases[] = {
      {os::testing::Op::kCreateTemp, "create plugin marketplace adapter temporary file: open " +
                                         dir + "/\\.marketplace-\\*: input/output error"},
      {os::testing::Op::kWrite, "write plugin marketplace adapter: write " + dir +
                                    "/\\.marketplace-[^/ ]+: no space left on device"},
      {os::testing::Op::kChmod, "set plugin marketplace adapter permissions: chmod " + dir +
                                    "/\\.marketplace-[^/ ]+: input/output error"},
      {os::testing::Op::kClose, "close plugin marketplace adapter: close " + dir +
                                    "/\\.marketplace-[^/ ]+: input/output error"},
      {os::testing::Op::kRename, "replace plugin marketplace adapter: rename " + dir +
                                     "/\\.marketplace-[^/ ]+ " + dir +
                                     "/marketplace\\.json: input/output error"},
  };
  for (const auto& c : cases) {
    files_ = os::testing::FaultyFileSystem();
    files_.Fail(c.op, 0, ".marketplace-");
    const Result<MarketplaceHandle> ensured = Ensure(next);
    ASSERT_FALSE(ensured.has_value()) << c.pattern;
    EXPECT_THAT(ensured.error().Message(), MatchesRegex(c.pattern));
    EXPECT_EQ(ReadFile(Target()), kAdapter);
    EXPECT_THAT(ManifestDir(), ElementsAre("marketplace.json"));
  }
}

}  // namespace
}  // namespace vorlan::plugin
