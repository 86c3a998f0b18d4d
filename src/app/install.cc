/*
 * Carries one install from the first question to the closing line. RunInstall settles the key, the
 * model and the plugin plan while no file has been written, then makes sure Codex is present,
 * writes the profile and the Codex configuration, and runs the plan last. The plan's two lists are
 * held from that early step until runPluginPlan works through them, and they also choose the
 * closing line. A failed write is rolled back, whereas a failed plugin step leaves the
 * configuration standing.
 */
#include "app/install.h"

#include <optional>
#include <string>
#include <vector>

#include "app/api_key.h"
#include "app/install_internal.h"
#include "app/install_plugin_plan.h"
#include "app/plugin.h"
#include "app/print.h"
#include "base/format.h"
#include "base/text.h"
#include "catalog/client.h"
#include "codex/config_writer.h"

namespace vorlan::app {
namespace {

constexpr std::string_view kModelLabel = "Codex 模型 ID（必填）：";

struct Answers {
  std::string key;
  std::string model;
};

// The key and model questions of the interactive installer.
Result<Answers> askKeyAndModel(const Context& ctx, const std::string& given_key,
                               const Dependencies& deps, Writer& out) {
  if (!deps.Prompt) return Error("interactive prompt is unavailable");
  PrintLine(out, "Mirap AI CLI 交互式安装器");
  PrintLine(out, "支持的工具：");
  PrintLine(out, "  1) OpenAI Codex CLI");
  // Read before the key question, because both the wording of the prompt and the meaning of an
  // empty answer depend on whether a key is stored.
  VORLAN_TRY_ASSIGN(auto stored, managedProfileKey(deps.Profile.get()));

  std::optional<std::string> current;
  bool using_stored = false;
  // A given key takes precedence over the stored one. using_stored then remains false, so the
  // messages speak of the current key and not of the saved one.
  if (!given_key.empty()) {
    current = given_key;
  } else if (stored) {
    current = *stored;
    using_stored = true;
  }
  VORLAN_TRY_ASSIGN(
      std::string entered,
      deps.Prompt->ReadSecret(using_stored ? "Mirap API Key（直接回车保留已保存的 Key）："
                                           : "Mirap API Key（直接回车保留当前 Key）："));
  Answers answers;
  // Pressing Enter alone keeps the current key and is an error only when there is none. An entered
  // key is validated here; a stored one was already validated in managedProfileKey.
  if (!entered.empty()) {
    VORLAN_TRY(ValidateAPIKey(entered));
    answers.key = std::move(entered);
  } else if (!current) {
    return Error("API key is required");
  } else {
    PrintLine(out, using_stored ? "已保留已保存的 API Key。" : "已保留当前 API Key。");
    answers.key = *current;
  }
  // The model comes after the key because the catalog is queried with that key.
  VORLAN_TRY_ASSIGN(answers.model, selectInteractiveModel(ctx, answers.key, deps));
  VORLAN_TRY(codex::ValidateModel(answers.model));
  return answers;
}

Status ensureCodex(const Context& ctx, const Dependencies& deps, Writer& out, Writer& err) {
  VORLAN_TRY_ASSIGN(auto found, deps.Runtime.DetectCodex(ctx));
  if (found) {
    PrintLine(out, "已检测到 Codex，跳过 npm 安装");
    return Ok();
  }
  PrintLine(out, "正在安装 OpenAI Codex CLI…");
  // Used when the dependencies carry no input. It is declared outside any condition so that it
  // outlives the InstallCodex call, which may read through the reference.
  StringReader no_input("");
  Reader& in = deps.In != nullptr ? *deps.In : no_input;
  return deps.Runtime.InstallCodex(ctx, in, out, err);
}

// The profile and Codex writes as one unit: a failed Codex write undoes
// both, so the user is never left with half a configuration.
Status writeConfiguration(const Dependencies& deps, const std::string& key,
                          const std::string& model, Writer& out) {
  auto profile = writeProfileWithBackup(deps, key);
  // An outcome carries its state on failure too, so this is read before success is checked. The
  // reference points into profile, which lives to the end of the function, where the rollback
  // still needs the path and the backup.
  const files::WriteState& written = profile.Value;
  if (!profile.succeeded()) {
    // Changed separates a write that failed before touching the file from one that failed after.
    // In the first case there is nothing to undo.
    if (!written.Changed) return Errorf("write profile: %w", profile.error());
    auto undo = rollbackProfileWrite(deps, written.Path, written.Backup);
    if (undo) {
      return Errorf("write profile: %w; profile %s restored", profile.error(), written.Path);
    }
    return Errorf("write profile: %w; restore profile %s failed: %v", profile.error(), written.Path,
                  undo.error());
  }
  Printf(out, "环境变量已写入：%s\n", written.Path);

  auto codex = writeCodexWithBackup(deps, model);
  const files::WriteState& config = codex.Value;
  if (codex.succeeded()) {
    Printf(out, "Codex 配置已写入：%s\n", config.Path);
    return Ok();
  }
  // Built before the rollbacks, whose results are only appended to it, so the cause of the failure
  // leads the message in all three returns below.
  Error original = Errorf("write Codex configuration %s after profile %s (backup %s): %w",
                          config.Path, written.Path, displayBackup(written.Backup), codex.error());
  std::vector<std::string> restore_errors;
  // Undone in the reverse of the write order. A failed Codex undo does not prevent the profile
  // undo; both errors are collected and reported together.
  if (config.Changed) {
    if (auto undo = rollbackCodexWrite(deps, config.Path, config.Backup); !undo) {
      restore_errors.push_back(Sprintf("restore Codex %s failed: %v", config.Path, undo.error()));
    }
  }
  if (auto undo = rollbackProfileWrite(deps, written.Path, written.Backup); !undo) {
    restore_errors.push_back(Sprintf("restore profile %s failed: %v", written.Path, undo.error()));
  }
  if (!restore_errors.empty()) {
    return Errorf("%w; %s", original, text::Join(restore_errors, "; "));
  }
  if (config.Changed) {
    return Errorf("%w; Codex %s and profile %s restored", original, config.Path, written.Path);
  }
  return Errorf("%w; profile %s restored", original, written.Path);
}

// Runs the plan once the configuration is written; a failure leaves the
// configuration in place and says how to retry the plugin alone.
Status runPluginPlan(const Context& ctx, const PluginPlan& plan, const Dependencies& deps) {
  // Stops at the first failure. With superpowers and github planned and superpowers failing,
  // github is not attempted and the retry hint names superpowers alone.
  for (const std::string& id : plan.Installs) {
    if (auto installed =
            RunPlugin(ctx, {.Action = PluginCommand::kInstallPreset, .Preset = id}, deps);
        !installed) {
      return Errorf(
          "core Codex configuration completed, but plugin %s failed; retry with vorlan plugin "
          "install %s: %w",
          id, id, installed.error());
    }
  }
  for (const std::string& id : plan.Removals) {
    if (auto removed = RunPlugin(ctx, {.Action = PluginCommand::kRemove, .Selector = id}, deps);
        !removed) {
      return Errorf(
          "core Codex configuration completed, but plugin %s removal failed; retry with vorlan "
          "plugin remove %s: %w",
          id, id, removed.error());
    }
  }
  return Ok();
}

}  // namespace

Status RunInstall(const Context& ctx, const InstallOptions& options, const Dependencies& deps) {
  Writer& out = OrDiscard(deps.Out);
  Writer& err = OrDiscard(deps.Err);

  const std::string env_key = deps.Env ? deps.Env("MIRAP_API_KEY") : std::string();
  const ResolvedKey resolved = ResolveAPIKey(options.APIKeyFlag, env_key);
  // A key that was supplied is checked before any tool check or question. For the interactive
  // source the check is left to askKeyAndModel.
  if (resolved.Source != KeySource::kInteractive) VORLAN_TRY(ValidateAPIKey(resolved.Key));
  // Two routes lead to the questions. resolveInstallPluginPlan still tests options.Interactive by
  // itself, because only that route may offer removal.
  const bool interactive = options.Interactive || resolved.Source == KeySource::kInteractive;

  std::string key = resolved.Key;
  std::string model(text::TrimSpace(options.Model));
  if (!model.empty()) VORLAN_TRY(codex::ValidateModel(model));

  if (interactive) {
    // Checked ahead of the questions, so nobody types a key for an install that cannot go on.
    VORLAN_TRY(deps.Runtime.CheckNodeAndNPM(ctx));
    VORLAN_TRY_ASSIGN(Answers answers, askKeyAndModel(ctx, resolved.Key, deps, out));
    key = std::move(answers.key);
    model = std::move(answers.model);
  } else if (model.empty()) {
    return Error("--model is required when an API key is provided");
  }

  // Settled before anything is installed or written, so that a plugin
  // the user cannot have stops the install while nothing has changed.
  VORLAN_TRY_ASSIGN(PluginPlan plan, resolveInstallPluginPlan(ctx, options, interactive, deps));
  if (!interactive) VORLAN_TRY(deps.Runtime.CheckNodeAndNPM(ctx));
  // Also ahead of ensureCodex, so a refusal comes before npm installs anything.
  VORLAN_TRY(checkCodexWrite(deps, model));

  VORLAN_TRY(ensureCodex(ctx, deps, out, err));
  if (!deps.Profile || !deps.Codex) return Error("configuration writers are unavailable");
  VORLAN_TRY(writeConfiguration(deps, key, model, out));
  VORLAN_TRY(runPluginPlan(ctx, plan, deps));
  PrintLine(out,
            completionLine(plan.Installs.empty() ? PluginInstalls::kNone : PluginInstalls::kSome,
                           plan.Removals.empty() ? PluginRemovals::kNone : PluginRemovals::kSome));
  return Ok();
}

Result<std::optional<std::string>> managedProfileKey(const profile::ProfileWriter* profile) {
  // Reading the key back is an optional ability of a writer. Casting a null pointer gives null, so
  // a missing profile takes the same path as a writer without the ability.
  const auto* reader = dynamic_cast<const profile::ManagedProfileKeyReader*>(profile);
  if (reader == nullptr) return std::optional<std::string>();
  VORLAN_TRY_ASSIGN(auto key, reader->ManagedAPIKey());
  if (!key) return key;
  if (auto valid = ValidateAPIKey(*key); !valid) {
    return Errorf("stored API key is invalid: %w", valid.error());
  }
  return key;
}

Result<std::string> selectInteractiveModel(const Context& ctx, const std::string& key,
                                           const Dependencies& deps) {
  if (!deps.Catalog) return Error("model catalog is unavailable");
  if (!deps.Prompt) return Error("interactive prompt is unavailable");
  Writer& err = OrDiscard(deps.Err);
  auto models = deps.Catalog->Models(ctx, key);
  std::string model;
  if (models && !models->empty()) {
    VORLAN_TRY_ASSIGN(model, deps.Prompt->SelectModel(std::string(kModelLabel), *models));
  } else {
    if (models) {
      PrintLine(err, "Codex 没有可用模型，请手动输入模型 ID。");
    } else if (catalog::IsAuthenticationError(models.error())) {
      // Typing a model would not help once the key itself is refused, so this case returns instead
      // of going on to ReadLine.
      return Error("模型目录拒绝了 Mirap API Key，请检查后重试");
    } else {
      // The message may carry what the server sent.
      Printf(err, "无法读取当前 Codex 模型目录：%s\n",
             text::EscapeControls(models.error().Message()));
    }
    VORLAN_TRY_ASSIGN(model, deps.Prompt->ReadLine(std::string(kModelLabel)));
  }
  // Selected and typed answers are trimmed alike, so an answer of spaces counts as empty.
  model = std::string(text::TrimSpace(model));
  if (model.empty()) return Error("模型 ID 不能为空");
  return model;
}

std::string_view completionLine(PluginInstalls installs, PluginRemovals removals) {
  // Without removals the installs are not looked at: a run that added plugins ends with the same
  // line as one that added none.
  if (removals == PluginRemovals::kNone) {
    return "安装完成。请在启动 Codex 的同一环境重新加载 profile，并完全退出后重启 Codex。";
  }
  if (installs == PluginInstalls::kSome) {
    return "安装完成，插件安装和卸载完成。请在启动 Codex 的同一环境重新加载 "
           "profile，并完全退出后重启 Codex。";
  }
  return "配置完成，插件卸载完成。请在启动 Codex 的同一环境重新加载 profile，并完全退出后重启 "
         "Codex。";
}

}  // namespace vorlan::app
