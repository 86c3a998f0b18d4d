/*
 * Asks the questions on the terminal or over piped input. Model and plugin questions open an
 * arrow-key menu when the input is interactive; otherwise they print a numbered list and hand the
 * typed line to the parsers in selection.h. Both ways read through the one BufferedReader from
 * reader(), so a second reader over the same input would miss bytes already buffered. Raw mode and
 * switched-off echo last for a single prompt and are undone before its result is returned.
 */
#include "ui/terminal.h"

#include "base/clock.h"
#include "base/format.h"
#include "base/text.h"
#include "os/console.h"
#include "ui/option_selector.h"
#include "ui/selection.h"

namespace vorlan::ui {
namespace {

constexpr std::size_t kListedModels = 30;

}  // namespace

std::shared_ptr<Terminal> NewTerminal(os::OsFile* in, Writer* out) {
  return std::make_shared<Terminal>(in, out);
}

bool isInteractive(const os::OsFile* in) { return in != nullptr && in->IsTerminal(); }

// Input that ends without a newline still counts: "yes" and then the end gives "yes". With nothing
// but blanks before the end, the error is returned, so callers can't mistake a closed input for a
// bare Enter and take the default.
Result<std::string> readLineResult(std::string_view answer, const std::optional<Error>& error) {
  const std::string_view trimmed = text::TrimSpace(answer);
  if (error && !(Is(*error, ErrorCode::kEndOfInput) && !trimmed.empty())) return *error;
  return std::string(trimmed);
}

Terminal::Terminal(os::OsFile* in, Writer* out) : in_(in), out_(OrDiscard(out)) { reader(); }

BufferedReader& Terminal::reader() {
  if (!reader_) {
    // keys_ has to exist before reader_, which reads through it. With a null in_ it stays unset
    // and the reader gets no_input_.
    if (in_ != nullptr) keys_.emplace(*in_);
    // The cast gives both branches the common base Reader, as ConsoleKeys and StringReader are
    // unrelated types to the conditional operator.
    reader_.emplace(keys_ ? static_cast<Reader&>(*keys_) : no_input_, BufferedReader::kDefaultSize);
  }
  return *reader_;
}

Status Terminal::Print(std::string_view text) { return out_.Write(text); }

Result<std::string> Terminal::ReadLine(const std::string& label) {
  VORLAN_TRY(Print(label));
  auto [line, error] = reader().ReadLine();
  return readLineResult(line, error);
}

// Dereferences in_, so it may be called only after isInteractive has said yes, as ReadSecret does.
Result<std::string> Terminal::ReadConsoleSecret(const std::string& label) {
  // Echo goes off before the label appears, so that nothing typed in
  // answer to it is ever shown. The guard restores on every way out.
  VORLAN_TRY_ASSIGN(const auto quiet, os::DisableEcho(*in_));
  VORLAN_TRY(Print(label));
  auto [line, error] = reader().ReadLine();
  // Comes before the error check below, so that a failed read also leaves with echo back on. A
  // failed restore doesn't discard the secret.
  std::ignore = quiet->Restore();
  // The Enter key was not echoed, so the line break has to be written here.
  VORLAN_TRY(Print("\n"));
  // The secret is kept as typed, blanks included; only the line end goes.
  if (line.ends_with('\n')) line.pop_back();
  if (line.ends_with('\r')) line.pop_back();
  // The same rule as in readLineResult, but untrimmed: blanks alone before the end of input are a
  // secret here.
  if (error && !(Is(*error, ErrorCode::kEndOfInput) && !line.empty())) return *error;
  return line;
}

Result<std::string> Terminal::ReadSecret(const std::string& label) {
  if (isInteractive(in_)) return ReadConsoleSecret(label);
  VORLAN_TRY(Print(label));
  auto [line, error] = reader().ReadLine();
  VORLAN_TRY(Print("\n"));
  // Input that isn't a terminal is trimmed, unlike a secret typed on the console.
  return readLineResult(line, error);
}

Result<bool> Terminal::Confirm(const std::string& label) {
  VORLAN_TRY_ASSIGN(const std::string answer, ReadLine(label + " [y/N]："));
  const std::string word = text::ToLowerForMatch(answer);
  // A bare Enter means no, matching the capital N in the prompt.
  if (word.empty() || word == "n" || word == "no") return false;
  if (word == "y" || word == "yes") return true;
  return Errorf("invalid confirmation %q", answer);
}

Result<std::string> Terminal::SelectModel(const std::string& label,
                                          const std::vector<std::string>& models) {
  // The identifiers come from the catalog.
  std::vector<std::string> shown;
  // Keeps the order and length of models, so an index into shown is also valid for models, from
  // which the unescaped ID is returned.
  for (const std::string& model : models) shown.push_back(text::EscapeControls(model));
  if (isInteractive(in_)) {
    VORLAN_TRY_ASSIGN(const auto chosen,
                      runInteractiveOptions(label, shown, SelectionMode::kSingle));
    return models[chosen.front()];
  }
  const std::size_t listed = std::min(models.size(), kListedModels);
  for (std::size_t i = 0; i < listed; ++i) {
    VORLAN_TRY(Print(Sprintf("  %d) %s\n", i + 1, shown[i])));
  }
  // Only the printing is capped. With 45 models, 30 are listed and 15 reported as remaining, yet
  // the answer 40 still works, because the parser gets the full list.
  if (models.size() > kListedModels) {
    VORLAN_TRY(Print(Sprintf("  ... 还有 %d 个模型\n", models.size() - kListedModels)));
  }
  VORLAN_TRY_ASSIGN(const std::string answer, ReadLine(label));
  return ParseModelSelection(answer, models);
}

Result<files::Backup> Terminal::SelectBackup(const std::string& label,
                                             const std::vector<files::Backup>& backups) {
  if (backups.empty()) return Errorf("no backups available for %s", label);
  for (std::size_t i = 0; i < backups.size(); ++i) {
    VORLAN_TRY(Print(Sprintf("  %d) %s %s\n", i + 1, label, FormatRFC3339(backups[i].CreatedAt))));
    VORLAN_TRY(Print(Sprintf("     %s\n", backups[i].Path)));
  }
  VORLAN_TRY_ASSIGN(const std::string answer, ReadLine(label + " 备份编号（默认最近）："));
  // The prompt offers the most recent backup as the default, so callers must pass the list newest
  // first.
  if (answer.empty()) return backups.front();
  long long number = 0;
  // number is looked at only once parsing has succeeded. Text that is no number is an error here,
  // not a name as in SelectModel.
  if (!text::ParseInt64(answer, number) || number < 1 ||
      static_cast<unsigned long long>(number) > backups.size()) {
    return Errorf("backup selection %q is out of range", answer);
  }
  return backups[static_cast<std::size_t>(number - 1)];
}

Result<PluginAction> Terminal::SelectPluginAction(const std::string& label) {
  // One array feeds both the menu and the numbered list, so its order must agree with
  // pluginActionAt and with ParsePluginActionSelection.
  const std::vector<std::string> options(std::begin(kPluginActionOptions),
                                         std::end(kPluginActionOptions));
  if (isInteractive(in_)) {
    VORLAN_TRY_ASSIGN(const auto chosen,
                      runInteractiveOptions(label, options, SelectionMode::kSingle));
    return pluginActionAt(chosen.front());
  }
  for (std::size_t i = 0; i < options.size(); ++i) {
    VORLAN_TRY(Print(Sprintf("  %d) %s\n", i + 1, options[i])));
  }
  VORLAN_TRY_ASSIGN(const std::string answer, ReadLine(label + "（输入编号，回车跳过）："));
  return ParsePluginActionSelection(answer);
}

Result<std::vector<std::string>> Terminal::SelectPlugins(
    const std::string& label, const std::vector<plugin::Preset>& presets) {
  std::vector<std::string> labels;
  for (const plugin::Preset& preset : presets) labels.push_back(pluginOptionLabel(preset));
  if (isInteractive(in_)) {
    VORLAN_TRY_ASSIGN(const auto chosen,
                      runInteractiveOptions(label, labels, SelectionMode::kMulti));
    std::vector<std::string> ids;
    // The IDs follow the order in which the selector returns its indices, while typed numbers keep
    // the order typed.
    for (const std::size_t index : chosen) ids.push_back(presets[index].ID);
    return ids;
  }
  for (std::size_t i = 0; i < presets.size(); ++i) {
    // The labels are already escaped; Source and Ref are raw fields and need it here.
    VORLAN_TRY(Print(Sprintf("  %d) %s %s @ %s\n", i + 1, labels[i],
                             text::EscapeControls(presets[i].Source),
                             text::EscapeControls(presets[i].Ref))));
  }
  VORLAN_TRY_ASSIGN(const std::string answer,
                    ReadLine(label + "（输入编号，逗号分隔，回车跳过）："));
  return ParsePluginSelection(answer, presets);
}

// Holds the console in raw mode around the free function of the same name, which needs the ui::
// prefix because this member hides it.
Result<std::vector<std::size_t>> Terminal::runInteractiveOptions(
    const std::string& label, const std::vector<std::string>& options, SelectionMode mode) {
  if (in_ == nullptr) return Error("enable interactive terminal: no terminal");
  auto raw = os::EnterRawMode(*in_);
  if (!raw) return Errorf("enable interactive terminal: %w", raw.error());
  BufferedReader& keys = reader();
  // keys_ is set, since in_ is not null and reader() has run. It gets a plain pointer to the guard
  // that raw owns.
  keys_->Watch(raw->get());
  auto chosen = ui::runInteractiveOptions(
      keys, &out_, label, options, mode, [this] { return os::SizeOf(*in_); }, os::StopAsSuspendKey);
  // keys_ outlives raw, so the pointer must be cleared before the guard is destroyed on return.
  // This and the restore run whether the selection succeeded or failed.
  keys_->Watch(nullptr);
  std::ignore = (*raw)->Restore();
  return chosen;
}

}  // namespace vorlan::ui
