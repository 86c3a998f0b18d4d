#include "codex/config_writer.h"

#include <array>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "codex/config_lines.h"
#include "codex/toml_quote.h"
#include "os/file_system.h"
#include "vorlan/build_settings.h"

namespace vorlan::codex {
namespace {

constexpr std::array<std::string_view, 2> kFeatureLines = {"api_key_model_discovery = true",
                                                           "goals = true"};

std::vector<std::string> providerLines(std::string_view base_url) {
  const std::string base(base_url);
  return {
      "name = \"OpenAI\"",
      "base_url = " + quote(base + "/v1"),
      "model_catalog_url = " + quote(base + "/v1/models"),
      "wire_api = \"responses\"",
      "env_key = \"MIRAP_API_KEY\"",
      "requires_openai_auth = false",
      "supports_websockets = false",
  };
}

std::string managedBlock(std::string_view model) {
  std::string block;
  for (const std::string& line : {
           std::string(kBlockBegin),
           generatedComment(),
           std::string("model_provider = \"OpenAI\""),
           "model = " + quote(model),
           "review_model = " + quote(model),
           std::string(kBlockEnd),
       }) {
    block.append(line).push_back('\n');
  }
  return block;
}

std::string serviceOrigin(std::string_view configured) {
  const std::string_view trimmed = text::TrimRightChar(configured, '/');
  if (!trimmed.empty()) return std::string(trimmed);
  return std::string(text::TrimRightChar(settings::kServiceAPIOrigin, '/'));
}

}  // namespace

Status ValidateModel(std::string_view model) {
  if (model.empty()) return Error("model ID is required");
  if (!text::IsValidUTF8(model)) return Error("model ID must be valid UTF-8");
  if (text::ContainsWhiteSpace(model) || text::ContainsControl(model)) {
    return Error("model ID must not contain whitespace or control characters");
  }
  return Ok();
}

std::pair<std::string, bool> normalize(std::string_view content) {
  std::vector<std::string> lines;
  bool has_features = false;
  for (UserLine& line : userLines(content)) {
    if (line.header == kProviderHeader) {
      lines.push_back(canonicalHeader(line.text, *line.header));
    } else {
      lines.push_back(std::move(line.text));
    }
    if (line.header == kFeaturesHeader && !has_features) {
      lines.insert(lines.end(), kFeatureLines.begin(), kFeatureLines.end());
      has_features = true;
    }
  }
  return {std::string(text::TrimRightChar(text::Join(lines, "\n"), '\n')), has_features};
}

std::string ensureProvider(std::string_view base, std::string_view base_url) {
  const std::string normalized = text::NormalizeNewlines(base);
  const std::vector<std::string_view> lines = text::SplitLines(normalized);
  const std::vector<std::string> managed = providerLines(base_url);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (sectionHeader(lines[i]) != kProviderHeader) continue;
    std::vector<std::string_view> result(lines.begin(),
                                         lines.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    result.insert(result.end(), managed.begin(), managed.end());
    result.insert(result.end(), lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.end());
    return std::string(text::TrimRightChar(text::Join(result, "\n"), '\n')) + "\n";
  }
  std::string result(text::TrimRightChar(normalized, '\n'));
  result.append("\n\n").append(kProviderHeader).push_back('\n');
  for (const std::string& line : managed) result.append(line).push_back('\n');
  return result;
}

std::string ConfigWriter::Path() const { return paths::Join(Home, "config.toml"); }

Outcome<files::WriteState> ConfigWriter::WriteWithBackupState(const std::string& model) const {
  const std::string path = Path();
  if (auto valid = ValidateModel(model); !valid) return {{path, "", false}, valid};
  auto content = os::ReadFileIfExists(Store.files(), path);
  if (!content) return {{path, "", false}, content.error()};

  auto [base, has_features] = normalize(content->value_or(""));
  base = ensureProvider(base, serviceOrigin(APIBaseURL));

  std::string updated = managedBlock(model);
  if (!base.empty()) updated.append(base).push_back('\n');
  if (!has_features) {
    updated.append("\n").append(kFeaturesHeader).push_back('\n');
    for (std::string_view line : kFeatureLines) updated.append(line).push_back('\n');
  }

  auto backup = Store.WriteWithBackup(path, updated, 0600);
  if (!backup) return {{path, "", false}, backup.error()};
  return {{path, *backup, true}, Ok()};
}

Outcome<std::string> ConfigWriter::Write(const std::string& model) const {
  auto written = WriteWithBackupState(model);
  return {written.value.Path, written.status};
}

}  // namespace vorlan::codex
