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
    profile_->State = {{kProfilePath, "/home/u/.zshrc.mirap-backup-20260101000000", true}, Ok()};
    codex_->State = {{kCodexPath, "", true}, Ok()};
    exec_->Outputs["codex plugin list --json"] = R"({"installed": [], "available": []})";
    // The installer's last question; Enter with nothing chosen.
    prompt_->Plugins = {std::vector<std::string>{}};
  }

  Dependencies Deps() {
    Dependencies d;
    d.Catalog = catalog_;
    d.Runtime.Exec = exec_;
    d.Profile = profile_;
    d.Codex = codex_;
    d.Prompt = prompt_;
    d.Env = test_support::FakeEnv(env_);
    d.Out = &out_;
    d.Err = &err_;
    d.Files = files_;
    d.PluginRegistry = registry_;
    return d;
  }

  Status Install(const InstallOptions& options) {
    return RunInstall(Context::Background(), options, Deps());
  }

  // Calls of one collaborator, by prefix.
  std::vector<std::string> Calls(std::string_view prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : log_) {
      if (call.starts_with(prefix)) found.push_back(call);
    }
    return found;
  }

  CallLog log_;
  std::shared_ptr<FakeExecutor> exec_ = FakeExecutor::Healthy(&log_);
  std::shared_ptr<FakeRichProfile> profile_ =
      std::make_shared<FakeRichProfile>(&log_, kProfilePath);
  std::shared_ptr<FakeStateCodex> codex_ = std::make_shared<FakeStateCodex>(&log_, kCodexPath);
  std::shared_ptr<FakeStore> files_ = std::make_shared<FakeStore>(&log_);
  std::shared_ptr<FakeRegistry> registry_ = std::make_shared<FakeRegistry>(&log_, MirrorCatalog());
  std::shared_ptr<FakePrompter> prompt_ = std::make_shared<FakePrompter>(&log_);
  std::shared_ptr<FakeCatalog> catalog_ =
      std::make_shared<FakeCatalog>(&log_, std::vector<std::string>{"gpt-5", "gpt-5-mini"});
  std::map<std::string, std::string> env_;
  StringWriter out_;
  StringWriter err_;
};

}  // namespace vorlan::app::test_support
