#include "app/dependencies.h"

#include <gtest/gtest.h>

#include "app/default_dependencies.h"
#include "app/fakes_test_support.h"
#include "catalog/client.h"
#include "codex/config_writer.h"
#include "files/filestore.h"
#include "profile/profile.h"
#include "ui/terminal.h"
#include "vorlan/build_settings.h"

namespace vorlan::app {
namespace {

TEST(DefaultDependenciesTest, WritersFollowTheHomeAndTheEnvironment) {
  StringWriter out;
  StringWriter err;
  const Dependencies deps = dependenciesFor(
      "/home/u", testing::FakeEnv({{"CODEX_HOME", "cx"}, {"SHELL", "/bin/zsh"}, {"ZDOTDIR", "zd"}}),
      nullptr, &out, &err);

  const auto* profile = dynamic_cast<const profile::DefaultProfileWriter*>(deps.Profile.get());
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->Home, "/home/u");
  EXPECT_EQ(profile->GOOS, "linux");
  EXPECT_EQ(profile->Path(), "/home/u/zd/.zshrc");

  const auto* codex = dynamic_cast<const codex::Writer*>(deps.Codex.get());
  ASSERT_NE(codex, nullptr);
  EXPECT_EQ(codex->Path(), "/home/u/cx/config.toml");
  EXPECT_EQ(codex->APIBaseURL, settings::kServiceAPIOrigin);

  const auto* catalog = dynamic_cast<const catalog::Client*>(deps.Catalog.get());
  ASSERT_NE(catalog, nullptr);
  EXPECT_EQ(catalog->BaseURL, settings::kServiceAPIOrigin);
  ASSERT_TRUE(catalog->HTTPClient.has_value());
  EXPECT_EQ(catalog->HTTPClient->Timeout, std::chrono::seconds(15));

  EXPECT_NE(dynamic_cast<const files::FileStore*>(deps.Files.get()), nullptr);
  EXPECT_NE(dynamic_cast<const ui::Terminal*>(deps.Prompt.get()), nullptr);
  EXPECT_EQ(deps.Env("SHELL"), "/bin/zsh");
  EXPECT_EQ(deps.In, &os::OsFile::Stdin());
  EXPECT_EQ(deps.Out, &out);
  EXPECT_EQ(deps.Err, &err);
  EXPECT_EQ(deps.Version, "");
  EXPECT_EQ(deps.Runtime.Exec, nullptr);  // real processes
}

TEST(DefaultDependenciesTest, UnknownHomeIsTheCurrentDirectory) {
  const Dependencies deps =
      dependenciesFor("", testing::FakeEnv({{"SHELL", "/bin/bash"}}), nullptr, nullptr, nullptr);
  EXPECT_EQ(deps.Profile->Path(), ".bashrc");
  EXPECT_EQ(deps.Codex->Path(), ".codex/config.toml");
  ASSERT_NE(deps.Out, nullptr);
  ASSERT_NE(deps.Err, nullptr);
  EXPECT_TRUE(deps.Out->Write("dropped").has_value());
}

}  // namespace
}  // namespace vorlan::app
