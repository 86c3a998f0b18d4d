/*
 * Builds the record with a made-up home, system name and environment, then looks at what each
 * collaborator was configured with. The record holds interfaces, so the tests cast back to the
 * concrete class, which also proves which class was chosen. Expectations that depend on the test
 * hooks follow settings::kTestHooks, so the tests hold in builds with and without them.
 */
#include "app/dependencies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/default_dependencies.h"
#include "app/testing/fakes.h"
#include "base/paths.h"
#include "catalog/client.h"
#include "codex/config_writer.h"
#include "files/filestore.h"
#include "plugin/mirror_registry.h"
#include "profile/profile.h"
#include "selfupdate/client.h"
#include "selfupdate/release/keys.h"
#include "ui/terminal.h"
#include "vorlan/build_settings.h"

namespace vorlan::app {
namespace {

// Sets every variable that steers a path, with a null input but real writers, so both the replaced
// and the kept streams can be seen.
TEST(DefaultDependenciesTest, WritersFollowTheHomeAndTheEnvironment) {
  StringWriter out;
  StringWriter err;
  const Dependencies deps = dependenciesFor(
      "/home/u", "linux",
      test_support::FakeEnv({{"CODEX_HOME", "cx"}, {"SHELL", "/bin/zsh"}, {"ZDOTDIR", "zd"}}),
      nullptr, &out, &err);

  // The cast pointer is borrowed from the record and valid only while deps lives.
  const auto* profile = dynamic_cast<const profile::DefaultProfileWriter*>(deps.Profile.get());
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->Home, "/home/u");
  EXPECT_EQ(profile->Flavor, profile::ProfileFlavor::kPosixShell);
  // The relative ZDOTDIR lands under the home, and zsh as the shell selects .zshrc.
  EXPECT_EQ(profile->Path(), paths::Join("/home/u", "zd", ".zshrc"));

  const auto* codex = dynamic_cast<const codex::ConfigWriter*>(deps.Codex.get());
  ASSERT_NE(codex, nullptr);
  EXPECT_EQ(codex->Path(), paths::Join("/home/u", "cx", "config.toml"));
  EXPECT_EQ(codex->APIBaseURL, settings::kServiceAPIOrigin);

  const auto* catalog = dynamic_cast<const catalog::Client*>(deps.Catalog.get());
  ASSERT_NE(catalog, nullptr);
  EXPECT_EQ(catalog->BaseURL, settings::kServiceAPIOrigin);
  ASSERT_TRUE(catalog->HTTPClient.has_value());
  EXPECT_EQ(catalog->HTTPClient->Timeout, std::chrono::seconds(15));
  // No hook variable is set in this environment, so the transport must carry no extra certificates
  // and no redirected connections in either kind of build.
  EXPECT_TRUE(catalog->HTTPClient->Transport.ExtraCAFiles.empty());
  EXPECT_TRUE(catalog->HTTPClient->Transport.ConnectTo.empty());

  EXPECT_NE(dynamic_cast<const files::FileStore*>(deps.Files.get()), nullptr);
  EXPECT_NE(dynamic_cast<const ui::Terminal*>(deps.Prompt.get()), nullptr);
  EXPECT_EQ(deps.Env("SHELL"), "/bin/zsh");
  // The null input was replaced by the process's own standard input, while the two writers below
  // are passed through as given.
  EXPECT_EQ(deps.In, &os::OsFile::Stdin());
  EXPECT_EQ(deps.Out, &out);
  EXPECT_EQ(deps.Err, &err);
  EXPECT_EQ(deps.Version, "");
  EXPECT_NE(deps.Runtime.Exec, nullptr);
}

// Covers the mirror's fixed source as well as its root, which must be the resolved CODEX_HOME and
// not the user's home.
TEST(DefaultDependenciesTest, PluginRegistryIsTheMirrorUnderTheCodexHome) {
  const Dependencies deps =
      dependenciesFor("/home/u", "linux",
                      test_support::FakeEnv(
                          {{"CODEX_HOME", "cx"}, {"VORLAN_TEST_CONNECT_TO", "a:443:127.0.0.1:1"}}),
                      nullptr, nullptr, nullptr);
  const auto* registry = dynamic_cast<const plugin::MirrorRegistry*>(deps.PluginRegistry.get());
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(registry->Source, std::string("https://") + settings::kGitHost + "/vorlan/plugins.git");
  EXPECT_EQ(registry->Ref, "main");
  EXPECT_EQ(registry->Marketplace, "vorlan-openai-curated");
  EXPECT_EQ(registry->Root, paths::Join("/home/u", "cx"));
  EXPECT_EQ(registry->RawBaseURL, "");
  ASSERT_TRUE(registry->HTTP.has_value());
  EXPECT_EQ(registry->HTTP->Timeout, std::chrono::seconds(15));
  // One entry was given in the environment: a build with the hooks takes it, one without them must
  // ignore it.
  EXPECT_EQ(registry->HTTP->Transport.ConnectTo.size(), settings::kTestHooks ? 1u : 0u);
}

// SHELL names bash here on purpose: on Windows it must not sway the choice of profile.
TEST(DefaultDependenciesTest, WindowsWritesThePowerShellProfile) {
  const Dependencies deps =
      dependenciesFor("/home/u", "windows", test_support::FakeEnv({{"SHELL", "/bin/bash"}}),
                      nullptr, nullptr, nullptr);
  const auto* profile = dynamic_cast<const profile::DefaultProfileWriter*>(deps.Profile.get());
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->Flavor, profile::ProfileFlavor::kPowerShell);
  EXPECT_EQ(profile->Path(),
            paths::Join("/home/u", "Documents/PowerShell", "Microsoft.PowerShell_profile.ps1"));
}

// The hooks are read from the record's environment once, while building.
TEST(DefaultDependenciesTest, TestHooksPointTheCatalogTransportAtLoopback) {
  // The stray commas make five pieces, three of them empty; only the two real entries may reach
  // the transport, in the order given.
  const Dependencies deps = dependenciesFor(
      "/home/u", "linux",
      test_support::FakeEnv({{"VORLAN_TEST_CA_FILE", "/tmp/ca.pem"},
                             {"VORLAN_TEST_CONNECT_TO", ",a:443:127.0.0.1:1,,b:443:127.0.0.1:2,"}}),
      nullptr, nullptr, nullptr);
  const auto* catalog = dynamic_cast<const catalog::Client*>(deps.Catalog.get());
  ASSERT_NE(catalog, nullptr);
  ASSERT_TRUE(catalog->HTTPClient.has_value());
  const httpx::TransportSettings& transport = catalog->HTTPClient->Transport;
  // The test is no template, so both branches must compile in every build even though only one
  // runs.
  if constexpr (settings::kTestHooks) {
    EXPECT_THAT(transport.ExtraCAFiles, ::testing::ElementsAre("/tmp/ca.pem"));
    EXPECT_THAT(transport.ConnectTo,
                ::testing::ElementsAre("a:443:127.0.0.1:1", "b:443:127.0.0.1:2"));
  } else {
    EXPECT_THAT(transport.ExtraCAFiles, ::testing::IsEmpty());
    EXPECT_THAT(transport.ConnectTo, ::testing::IsEmpty());
  }
}

// Rebuilds the record for each hook value, because the release key is read while building and not
// on use.
TEST(DefaultDependenciesTest, TheSelfUpdaterHasItsOwnClientAndTheTestReleaseKey) {
  // The 32 bytes that the second case's 64 hex digits stand for: 62 zeros make 31 zero bytes and
  // "Ab" makes the last one, 0xAB. The mixed case shows that both letter cases are read.
  const std::string test_key = std::string(31, '\0') + "\xab";
  const struct {
    std::string hex;
    std::string key;
  } cases[] = {
      {"", selfupdate::manifestPublicKey()},
      {std::string(62, '0') + "Ab",
       settings::kTestHooks ? test_key : selfupdate::manifestPublicKey()},
      // Never the built-in key instead.
      {"not hexadecimal", settings::kTestHooks ? "" : selfupdate::manifestPublicKey()},
  };
  for (const auto& c : cases) {
    const Dependencies deps =
        dependenciesFor("/home/u", "linux",
                        test_support::FakeEnv({{"VORLAN_TEST_RELEASE_PUBLIC_KEY", c.hex},
                                               {"VORLAN_TEST_CONNECT_TO", "a:443:127.0.0.1:1"}}),
                        nullptr, nullptr, nullptr);
    const auto* updater = dynamic_cast<const selfupdate::Client*>(deps.SelfUpdater.get());
    ASSERT_NE(updater, nullptr);
    ASSERT_TRUE(updater->HTTPClient.has_value());
    EXPECT_EQ(updater->HTTPClient->Timeout, std::chrono::seconds(30));
    // The updater's client is separate from the catalog's, yet it has to receive the same
    // connection hook.
    EXPECT_EQ(updater->HTTPClient->Transport.ConnectTo.size(), settings::kTestHooks ? 1u : 0u);
    EXPECT_NE(dynamic_cast<const selfupdate::ReplacementScheduler*>(updater->Handoff.get()),
              nullptr);
    // Only asks that a function is set; it is not called, so the test does not depend on where its
    // own binary lies.
    EXPECT_TRUE(updater->ExecutablePath);
    EXPECT_EQ(updater->PublicKey, c.key) << c.hex;
  }
}

// Both writers must fall back alike, and the null streams must still be usable.
TEST(DefaultDependenciesTest, UnknownHomeIsTheCurrentDirectory) {
  const Dependencies deps = dependenciesFor(
      "", "linux", test_support::FakeEnv({{"SHELL", "/bin/bash"}}), nullptr, nullptr, nullptr);
  // The home becomes ".", which joining drops, so the path is ".bashrc" with no "./" in front.
  EXPECT_EQ(deps.Profile->Path(), ".bashrc");
  EXPECT_EQ(deps.Codex->Path(), paths::Join(".codex", "config.toml"));
  ASSERT_NE(deps.Out, nullptr);
  ASSERT_NE(deps.Err, nullptr);
  // A write to the discarding writer has to report success, or a run without output would fail on
  // its first message.
  EXPECT_TRUE(deps.Out->Write("dropped").has_value());
}

}  // namespace
}  // namespace vorlan::app
