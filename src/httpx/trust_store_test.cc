#include "httpx/trust_store.h"

#include <filesystem>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace vorlan::httpx {
namespace {

using ::vorlan::test_support::TempDir;
using ::vorlan::test_support::WriteFile;

constexpr std::string_view kPEM = "-----BEGIN CERTIFICATE-----\n";

// A directory of would-be bundles: "bundle" and "other" hold certificates,
// "empty" is an empty file, "dir" a directory, "link" a link to "bundle",
// "dangling" a link to nothing and "missing" is not there.
class TrustStoreTest : public ::testing::Test {
 protected:
  TrustStoreTest() {
    WriteFile(Path("bundle"), kPEM);
    WriteFile(Path("other"), kPEM);
    WriteFile(Path("empty"), "");
    std::filesystem::create_directory(Path("dir"));
    std::filesystem::create_symlink(Path("bundle"), Path("link"));
    std::filesystem::create_symlink(Path("nowhere"), Path("dangling"));
  }
  std::string Path(std::string_view name) const { return dir_.Join(name); }
  std::string Find(const char* env, const std::vector<std::string_view>& names) const {
    std::vector<std::string> paths;
    for (std::string_view name : names) paths.push_back(Path(name));
    std::vector<std::string_view> candidates(paths.begin(), paths.end());
    return FindTrustBundle(env, candidates);
  }

  TempDir dir_;
};

TEST_F(TrustStoreTest, TakesTheFirstNonEmptyRegularFileOfTheList) {
  struct Case {
    std::vector<std::string_view> candidates;
    std::string_view want;  // empty: none
  };
  const Case cases[] = {
      {{"bundle", "other"}, "bundle"},
      {{"missing", "dangling", "dir", "empty", "other", "bundle"}, "other"},
      {{"link", "other"}, "link"},
      {{"missing", "dir", "empty", "dangling"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    const std::string want = c.want.empty() ? "" : Path(c.want);
    EXPECT_EQ(Find(nullptr, c.candidates), want) << "first of " << c.candidates.size();
  }
}

TEST_F(TrustStoreTest, SSLCertFileWinsWhenItNamesARegularFile) {
  const std::string other = Path("other");
  EXPECT_EQ(Find(other.c_str(), {"bundle"}), other);
  // Set on purpose, so taken even though empty.
  const std::string empty = Path("empty");
  EXPECT_EQ(Find(empty.c_str(), {"bundle"}), empty);
  // Otherwise the list decides.
  for (const std::string& ignored :
       {Path("dir"), Path("missing"), Path("dangling"), std::string()}) {
    EXPECT_EQ(Find(ignored.c_str(), {"bundle"}), Path("bundle")) << ignored;
  }
}

}  // namespace
}  // namespace vorlan::httpx
