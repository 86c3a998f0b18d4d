#include "codex/config_writer.h"

#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "codex/config_guard.h"
#include "codex/config_lines.h"
#include "codex/toml_quote.h"
#include "files/managed_block.h"
#include "os/file_system.h"
#include "vorlan/build_settings.h"

namespace vorlan::codex {
namespace {

KeyPath in(const KeyPath& table, std::string_view key) {
  KeyPath path = table;
  path.emplace_back(key);
  return path;
}

std::vector<ManagedValue> rootValues(std::string_view model) {
  return {
      {{"model_provider"}, std::string("OpenAI")},
      {{"model"}, std::string(model)},
      {{"review_model"}, std::string(model)},
  };
}

std::vector<ManagedValue> providerValues(std::string_view base_url) {
  const std::string base(base_url);
  return {
      {in(kProviderTable, "name"), std::string("OpenAI")},
      {in(kProviderTable, "base_url"), base + "/v1"},
      {in(kProviderTable, "model_catalog_url"), base + "/v1/models"},
      {in(kProviderTable, "wire_api"), std::string("responses")},
      {in(kProviderTable, "env_key"), std::string("MIRAP_API_KEY")},
      {in(kProviderTable, "requires_openai_auth"), false},
      {in(kProviderTable, "supports_websockets"), false},
  };
}

std::vector<ManagedValue> featureValues() {
  return {
      {in(kFeaturesTable, "api_key_model_discovery"), true},
      {in(kFeaturesTable, "goals"), true},
  };
}

std::string managedBlock(std::string_view model) {
  std::string block(kBlockBegin);
  block.append("\n").append(generatedComment()).push_back('\n');
  for (const ManagedValue& value : rootValues(model))
    block.append(value.tomlLine()).push_back('\n');
  block.append(kBlockEnd).push_back('\n');
  return block;
}

// `values` as lines for the table at `anchor`: under its header, or with
// the key text that reaches into it from a table above.
void insertAfter(std::vector<ConfigLine>& lines, const TableAnchor& anchor,
                 const std::vector<ManagedValue>& values) {
  std::vector<ConfigLine> inserted;
  for (const ManagedValue& value : values)
    inserted.emplace_back().Text = anchor.Prefix + value.tomlLine();
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(anchor.Index) + 1, inserted.begin(),
               inserted.end());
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
  std::vector<ConfigLine> lines = userLines(content);
  for (ConfigLine& line : lines) {
    if (line.opensTable(kProviderTable)) {
      line.Text = canonicalHeader(line.Text, kProviderHeader);
    }
  }
  const auto features = tableAnchor(lines, kFeaturesTable);
  if (features) insertAfter(lines, *features, featureValues());
  return {joinLines(lines), features.has_value()};
}

std::string ensureProvider(std::string_view base, std::string_view base_url) {
  std::vector<ConfigLine> lines = configLines(base);
  if (const auto provider = tableAnchor(lines, kProviderTable)) {
    insertAfter(lines, *provider, providerValues(base_url));
    return joinLines(lines) + "\n";
  }
  std::string result(text::TrimRightChar(text::NormalizeNewlines(base), '\n'));
  result.append("\n\n").append(kProviderHeader).push_back('\n');
  for (const ManagedValue& value : providerValues(base_url)) {
    result.append(value.tomlLine()).push_back('\n');
  }
  return result;
}

std::string ConfigWriter::Path() const { return paths::Join(Home, "config.toml"); }

Result<std::string> ConfigWriter::updatedContent(std::string_view path, std::string_view content,
                                                 const std::string& model) const {
  const auto [mark, body] = files::SplitByteOrderMark(content);
  const std::string origin = serviceOrigin(APIBaseURL);
  auto [base, has_features] = normalize(body);
  base = ensureProvider(base, origin);

  std::string updated(mark);
  updated.append(managedBlock(model));
  if (!base.empty()) updated.append(base).push_back('\n');
  if (!has_features) {
    updated.append("\n").append(kFeaturesHeader).push_back('\n');
    for (const ManagedValue& value : featureValues())
      updated.append(value.tomlLine()).push_back('\n');
  }

  std::vector<ManagedValue> written = rootValues(model);
  for (auto values : {providerValues(origin), featureValues()}) {
    written.insert(written.end(), values.begin(), values.end());
  }
  VORLAN_TRY(checkConfigChange(path, content, updated, written));
  return updated;
}

Outcome<files::WriteState> ConfigWriter::WriteWithBackupState(const std::string& model) const {
  const std::string path = Path();
  if (auto valid = ValidateModel(model); !valid) return {{path, "", false}, valid};
  auto read = os::ReadFileIfExists(Store.files(), path);
  if (!read) return {{path, "", false}, read.error()};
  auto updated = updatedContent(path, read->value_or(""), model);
  if (!updated) return {{path, "", false}, updated.error()};
  auto backup = Store.WriteWithBackup(path, *updated, 0600);
  if (!backup) return {{path, "", false}, backup.error()};
  return {{path, *backup, true}, Ok()};
}

Status ConfigWriter::CheckWrite(const std::string& model) const {
  const std::string path = Path();
  VORLAN_TRY(ValidateModel(model));
  auto read = os::ReadFileIfExists(Store.files(), path);
  // A file that cannot be read is the write's to report.
  if (!read) return Ok();
  VORLAN_TRY(updatedContent(path, read->value_or(""), model));
  return Ok();
}

Outcome<std::string> ConfigWriter::Write(const std::string& model) const {
  auto written = WriteWithBackupState(model);
  return {written.Value.Path, written.Done};
}

}  // namespace vorlan::codex
