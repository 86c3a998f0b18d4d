// The install workflow over recording fakes of every collaborator, shared
// by the workflow's tests.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/install.h"
#include "app/testing/fakes.h"

namespace vorlan::app::test_support {

constexpr const char* kProfilePath = "/home/u/.zshrc";
constexpr const char* kCodexPath = "/home/u/.codex/config.toml";
constexpr const char* kDone =
    "安装完成。请在启动 Codex 的同一环境重新加载 profile，并完全退出后重启 Codex。";

class InstallTest : public ::testing::Test {
 protected:
  InstallTest() {
    profile->State = {{kProfilePath, "/home/u/.zshrc.mirap-backup-20260101000000", true}, Ok()};
    codex->State = {{kCodexPath, "", true}, Ok()};
    exec->Outputs["codex plugin list --json"] = R"({"installed": [], "available": []})";
    // The installer's last question; Enter with nothing chosen.
    prompt->Plugins = {std::vector<std::string>{}};
  }

  Dependencies deps() {
    Dependencies d;
    d.Catalog = catalog;
    d.Runtime.Exec = exec;
    d.Profile = profile;
    d.Codex = codex;
    d.Prompt = prompt;
    d.Env = test_support::FakeEnv(env);
    d.Out = &out;
    d.Err = &err;
    d.Files = files;
    d.PluginRegistry = registry;
    return d;
  }

  Status Install(const InstallOptions& options) {
    return RunInstall(Context::Background(), options, deps());
  }

  // Calls of one collaborator, by prefix.
  std::vector<std::string> Calls(std::string_view prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : log) {
      if (call.starts_with(prefix)) found.push_back(call);
    }
    return found;
  }

  CallLog log;
  std::shared_ptr<FakeExecutor> exec = FakeExecutor::Healthy(&log);
  std::shared_ptr<FakeRichProfile> profile = std::make_shared<FakeRichProfile>(&log, kProfilePath);
  std::shared_ptr<FakeStateCodex> codex = std::make_shared<FakeStateCodex>(&log, kCodexPath);
  std::shared_ptr<FakeStore> files = std::make_shared<FakeStore>(&log);
  std::shared_ptr<FakeRegistry> registry = std::make_shared<FakeRegistry>(&log, MirrorCatalog());
  std::shared_ptr<FakePrompter> prompt = std::make_shared<FakePrompter>(&log);
  std::shared_ptr<FakeCatalog> catalog =
      std::make_shared<FakeCatalog>(&log, std::vector<std::string>{"gpt-5", "gpt-5-mini"});
  std::map<std::string, std::string> env;
  StringWriter out;
  StringWriter err;
};

}  // namespace vorlan::app::test_support
