#include <map>

#include "base/text.h"
#include "base/unquote.h"
#include "codex/config_lines.h"
#include "codex/config_writer.h"
#include "files/managed_block.h"
#include "os/file_system.h"

namespace vorlan::codex {
namespace {

// A quoted value reads as its text; anything else (a bare word, a value
// followed by a comment) is taken as it stands.
std::string assignmentValue(std::string_view trimmed) {
  const std::string_view raw = text::TrimSpace(trimmed.substr(trimmed.find('=') + 1));
  return text::Unquote(raw).value_or(std::string(raw));
}

}  // namespace

Result<ConfigStatus> ConfigWriter::Inspect() const {
  VORLAN_TRY_ASSIGN(const std::optional<std::string> content,
                    os::ReadFileIfExists(Store.files(), Path()));
  if (!content) return ConfigStatus{};

  ConfigStatus status;
  status.Exists = true;
  status.Managed = files::HasManagedBlock(*content, kBlockBegin, kBlockEnd);

  std::optional<std::string> table;
  std::map<std::string, std::string, std::less<>> features;
  const std::string normalized = text::NormalizeNewlines(*content);
  for (std::string_view line : text::SplitLines(normalized)) {
    const std::string_view trimmed = text::TrimSpace(line);
    if (auto header = sectionHeader(trimmed)) {
      table = std::move(header);
      continue;
    }
    if (trimmed.find('=') == std::string_view::npos) continue;
    const std::string_view key = assignmentKey(trimmed);
    if (!table) {
      if (key == "model") status.Model = assignmentValue(trimmed);
    } else if (*table == kProviderHeader) {
      if (key == "env_key") status.EnvKey = assignmentValue(trimmed);
      if (key == "base_url") status.BaseURL = assignmentValue(trimmed);
    } else if (*table == kFeaturesHeader) {
      features.insert_or_assign(std::string(key), assignmentValue(trimmed));
    }
  }
  const auto is_true = [&](std::string_view flag) {
    const auto found = features.find(flag);
    return found != features.end() && found->second == "true";
  };
  status.FeaturesOK = is_true("api_key_model_discovery") && is_true("goals");
  return status;
}

}  // namespace vorlan::codex
