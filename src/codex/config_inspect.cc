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
std::string assignmentValue(const ConfigLine& line) {
  const std::string_view statement = line.Text;
  const std::size_t equals = statement.find('=', line.Key->End);
  const std::string_view raw = text::TrimSpace(statement.substr(equals + 1));
  return text::Unquote(raw).value_or(std::string(raw));
}

}  // namespace

Result<ConfigStatus> ConfigWriter::Inspect() const {
  VORLAN_TRY_ASSIGN(const std::optional<std::string> content,
                    os::ReadFileIfExists(Store.files(), Path()));
  if (!content) return ConfigStatus{};
  const std::string_view body = files::SplitByteOrderMark(*content).second;

  ConfigStatus status;
  status.Exists = true;
  std::map<std::string, std::string, std::less<>> features;
  // The block's lines count as lines of the file here.
  for (const ConfigLine& line : configLines(body)) {
    status.Managed = status.Managed || line.Block;
    if (!line.Key || line.inArray()) continue;
    if (line.keyIs({"model"})) status.Model = assignmentValue(line);
    if (line.keyIs({"model_providers", "OpenAI", "env_key"})) status.EnvKey = assignmentValue(line);
    if (line.keyIs({"model_providers", "OpenAI", "base_url"})) {
      status.BaseURL = assignmentValue(line);
    }
    if (const auto flag = line.keyDirectlyIn(kFeaturesTable)) {
      features.insert_or_assign(std::string(*flag), assignmentValue(line));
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
