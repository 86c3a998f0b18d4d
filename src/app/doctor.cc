/*
 * Prints a diagnostic report to the writer in Dependencies and returns one status for the whole
 * run. RunDoctor calls the checks in a fixed order: Node.js and npm, the Codex CLI, the profile,
 * the Codex TOML, then the API key with the model catalog. They share one Report, which prints
 * lines as they come and keeps the first recorded error, so a failed check does not stop the later
 * ones and the call order decides which error is returned. States that are only warnings, such as
 * a missing key, are printed but not recorded.
 */
#include "app/doctor.h"

#include <optional>
#include <string>

#include "app/api_key.h"
#include "app/print.h"
#include "app/reported_error.h"
#include "base/paths.h"
#include "base/text.h"

namespace vorlan::app {
namespace {

// Collects the report lines and remembers the first failure.
class Report {
 public:
  explicit Report(Writer& out) : out_(out) {}

  void Line(std::string_view text) { PrintLine(out_, text); }
  // A detail may carry what a server or a child process sent.
  void Detail(const Error& error) {
    Printf(out_, "  详情：%s\n", text::EscapeControls(error.Message()));
  }
  void Record(const Error& error) {
    // Later errors are dropped here, though their lines are already in the report.
    if (!first_) first_ = error;
  }
  // A failed check: its line, the detail, and the error kept.
  void Failed(std::string_view line, const Error& error) {
    Line(line);
    Detail(error);
    Record(error);
  }
  Writer& out() { return out_; }

  // Ok means that nothing was recorded; warnings may still have been printed.
  Status Finish() const {
    if (!first_) return Ok();
    return NewReportedError(first_);
  }

 private:
  Writer& out_;
  std::optional<Error> first_;
};

void reportNodeAndNPM(const Context& ctx, const Dependencies& deps, Report& report) {
  if (auto checked = deps.Runtime.CheckNodeAndNPM(ctx); !checked) {
    Printf(report.out(), "Node.js/npm：检查失败：%v\n", checked.error());
    report.Record(checked.error());
    return;
  }
  // The check ran through the executor, so there is one.
  const os::CommandExecutor& exec = *deps.Runtime.Exec;
  // A lookup that fails at this point leaves its path blank and does not fail the check.
  Printf(report.out(), "Node.js/npm 可用：node=%s npm=%s\n", exec.LookPath("node").value_or(""),
         exec.LookPath("npm").value_or(""));
}

// Detection has three outcomes: an error, no Codex, or a found CLI. The plugin probe runs only for
// the last, yet a plugin line is printed in all three.
void checkCodexCLI(const Context& ctx, const Dependencies& deps, Report& report) {
  auto detected = deps.Runtime.DetectCodex(ctx);
  if (!detected) {
    report.Failed("Codex：检查失败", detected.error());
    report.Line("Codex 插件：检查失败");
    return;
  }
  // A missing Codex is a normal state, so nothing is recorded and the doctor can still succeed.
  if (!*detected) {
    report.Line("Codex：未安装");
    report.Line("Codex 插件：不可用（Codex 未安装）");
    return;
  }
  // The version is what the Codex CLI printed.
  Printf(report.out(), "Codex：%s (%s)\n", (*detected)->Path,
         text::EscapeControls((*detected)->Version));
  auto supported = deps.Runtime.DetectCodexPlugin(ctx);
  if (!supported) {
    report.Failed("Codex 插件：检查失败", supported.error());
  } else if (*supported) {
    report.Line("Codex 插件：可用");
  } else {
    report.Line("Codex 插件：当前 Codex 不支持，请运行 vorlan update");
  }
}

void checkProfile(const Dependencies& deps, Report& report) {
  if (!deps.Profile) return;
  auto managed = deps.Profile->HasManagedBlock();
  if (!managed) {
    report.Failed("Profile：检查失败", managed.error());
    return;
  }
  Printf(report.out(), "Profile：%s（managed=%t）\n", deps.Profile->Path(), *managed);
}

void checkCodexConfig(const Dependencies& deps, const std::string& codex_path, Report& report) {
  if (!deps.Codex) return;
  auto status = deps.Codex->Inspect();
  if (!status) {
    report.Failed("Codex TOML：检查失败", status.error());
    return;
  }
  // The provider is a fixed word, not read from the status, so it appears even when the inspected
  // values are empty.
  Printf(report.out(),
         "Codex TOML：%s（exists=%t managed=%t provider=%s base_url=%s env_key=%s model=%s "
         "features=%t）\n",
         codex_path, status->Exists, status->Managed, "OpenAI", status->BaseURL, status->EnvKey,
         status->Model, status->FeaturesOK);
}

// The key is only ever named, never shown, and reaches the catalog only
// once it passed validation.
void checkKeyAndCatalog(const Context& ctx, const Dependencies& deps, Report& report) {
  // An empty lookup function counts the same as an unset variable.
  const std::string key = deps.Env ? deps.Env("MIRAP_API_KEY") : std::string();
  if (key.empty()) {
    report.Line("警告：当前终端未加载 MIRAP_API_KEY（未请求模型目录）");
    return;
  }
  if (auto valid = ValidateAPIKey(key); !valid) {
    report.Failed("MIRAP_API_KEY 已在当前终端加载，但格式无效（值已隐藏，未请求模型目录）",
                  valid.error());
    return;
  }
  report.Line("MIRAP_API_KEY 已在当前终端加载（值已隐藏）");
  // Unlike an absent profile or Codex writer, which is skipped silently, an absent catalog is
  // recorded as a failure.
  if (!deps.Catalog) {
    report.Line("模型目录：检查失败");
    report.Record(Error("model catalog is unavailable"));
    return;
  }
  auto models = deps.Catalog->Models(ctx, key);
  if (!models) {
    report.Failed("模型目录：检查失败", models.error());
  } else if (models->empty()) {
    // The request itself worked, so an empty list is only a warning.
    report.Line("模型目录：警告，没有可用的支持模型");
  } else {
    Printf(report.out(), "模型目录：可用（%d 个支持模型）\n", models->size());
  }
}

}  // namespace

Status RunDoctor(const Context& ctx, const Dependencies& deps) {
  Report report(OrDiscard(deps.Out));
  reportNodeAndNPM(ctx, deps, report);
  checkCodexCLI(ctx, deps, report);
  // Without a Codex writer the path is empty, and the directory line then shows a single dot.
  const std::string codex_path = deps.Codex ? deps.Codex->Path() : std::string();
  Printf(report.out(), "CODEX_HOME：%s\n", paths::Dir(codex_path));
  checkProfile(deps, report);
  checkCodexConfig(deps, codex_path, report);
  checkKeyAndCatalog(ctx, deps, report);
  return report.Finish();
}

}  // namespace vorlan::app
