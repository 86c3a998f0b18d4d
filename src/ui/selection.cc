/*
 * Turns the text typed at a numbered list into a choice, and builds the label shown for a preset.
 * The parsers trim the answer first and then map it to a model ID, preset IDs or a PluginAction.
 * They read and print nothing and keep no state, so a bad answer simply comes back as an Error to
 * the caller. An arrow-key menu yields a position instead of text, and pluginActionAt serves that
 * path.
 */
#include "ui/selection.h"

#include <set>

#include "base/format.h"
#include "base/text.h"

namespace vorlan::ui {

const char* PluginActionName(PluginAction action) {
  switch (action) {
    case PluginAction::kSkip: return "skip";
    case PluginAction::kInstall: return "install";
    case PluginAction::kUninstall: return "uninstall";
  }
  return "skip";
}

PluginAction pluginActionAt(std::size_t index) {
  static constexpr PluginAction kActions[] = {PluginAction::kSkip, PluginAction::kInstall,
                                              PluginAction::kUninstall};
  // A position past the end falls back to kSkip, so a bad index can neither install nor uninstall.
  return index < std::size(kActions) ? kActions[index] : PluginAction::kSkip;
}

Result<std::string> ParseModelSelection(std::string_view answer,
                                        const std::vector<std::string>& models) {
  const std::string_view trimmed = text::TrimSpace(answer);
  if (trimmed.empty()) {
    if (models.empty()) return Error("no models available");
    return models.front();
  }
  long long number = 0;
  // Text that is no number is returned without a look at the list, so an ID can be typed even when
  // models is empty.
  if (!text::ParseInt64(trimmed, number)) return std::string(trimmed);
  // The test for less than 1 is needed for 0, which would pass the unsigned comparison and make
  // number - 1 negative.
  if (number < 1 || static_cast<unsigned long long>(number) > models.size()) {
    return Errorf("model selection %d is out of range", number);
  }
  return models[static_cast<std::size_t>(number - 1)];
}

Result<std::vector<std::string>> ParsePluginSelection(std::string_view answer,
                                                      const std::vector<plugin::Preset>& presets) {
  std::vector<std::string> ids;
  const std::string_view trimmed = text::TrimSpace(answer);
  if (trimmed.empty()) return ids;
  // Holds numbers rather than text, so "1,+1" counts as a duplicate; ids keeps the typed order,
  // which a set would lose.
  std::set<long long> chosen;
  std::size_t start = 0;
  while (true) {
    // For "3, 1" the first part is "3" and start becomes 2; the second part is " 1", trimmed, and
    // no further comma ends the loop. After a trailing comma start equals the length, which substr
    // allows, and the empty part then fails to parse.
    const std::size_t comma = trimmed.find(',', start);
    const std::string_view part = text::TrimSpace(trimmed.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    long long number = 0;
    if (!text::ParseInt64(part, number)) return Errorf("invalid plugin selection %q", part);
    if (number < 1 || static_cast<unsigned long long>(number) > presets.size()) {
      return Errorf("plugin selection %d is out of range", number);
    }
    if (!chosen.insert(number).second) return Errorf("plugin selection %d is duplicated", number);
    ids.push_back(presets[static_cast<std::size_t>(number - 1)].ID);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return ids;
}

Result<PluginAction> ParsePluginActionSelection(std::string_view answer) {
  const std::string_view trimmed = text::TrimSpace(answer);
  // Compares text, not numbers, so "+1" is refused here although the other two parsers accept a
  // sign.
  if (trimmed.empty() || trimmed == "1") return PluginAction::kSkip;
  if (trimmed == "2") return PluginAction::kInstall;
  if (trimmed == "3") return PluginAction::kUninstall;
  return Errorf("plugin action selection %q is out of range", trimmed);
}

std::string pluginOptionLabel(const plugin::Preset& preset) {
  std::vector<std::string> metadata;
  if (const std::string_view ref = text::TrimSpace(preset.Ref); !ref.empty()) {
    metadata.emplace_back(ref);
  }
  if (const std::string_view marketplace = text::TrimSpace(preset.Marketplace);
      !marketplace.empty()) {
    metadata.push_back("@ " + std::string(marketplace));
  }
  // Names, versions and marketplaces come from the mirror or the Codex CLI.
  if (metadata.empty()) {
    return text::EscapeControls(Sprintf("%s (%s)", preset.DisplayName, preset.Plugin));
  }
  // Escaping the finished string covers every field in one pass.
  return text::EscapeControls(
      Sprintf("%s (%s) [%s]", preset.DisplayName, preset.Plugin, text::Join(metadata, " ")));
}

}  // namespace vorlan::ui
