/*
 * Builds the new config.toml as one text and hands it to the store. updatedContent does the work:
 * it splits off a byte-order mark, takes our old lines out, puts fresh ones into the user's
 * feature and provider tables, sets the block on top and appends whichever table is missing.
 * WriteWithBackupState stores that text, while CheckWrite only builds it, so both refuse the same
 * edits. Our old lines have to go before a table is looked for, or a dotted key of ours would pass
 * for a table of the user's.
 */
#include "codex/config_writer.h"

#include <algorithm>
#include <span>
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

// Every key a write sets, with its value: the block's, the provider
// table's and the feature table's, in the order they are written.
class WrittenValues {
 public:
  WrittenValues(std::string_view model, std::string_view base_url) {
    const std::string base(base_url);
    values_ = {
        {{"model_provider"}, std::string("OpenAI")},
        {{"model"}, std::string(model)},
        {{"review_model"}, std::string(model)},
        {in(kProviderTable, "name"), std::string("OpenAI")},
        {in(kProviderTable, "base_url"), base + "/v1"},
        {in(kProviderTable, "model_catalog_url"), base + "/v1/models"},
        {in(kProviderTable, "wire_api"), std::string("responses")},
        {in(kProviderTable, "env_key"), std::string("MIRAP_API_KEY")},
        {in(kProviderTable, "requires_openai_auth"), false},
        {in(kProviderTable, "supports_websockets"), false},
        {in(kFeaturesTable, "api_key_model_discovery"), true},
        {in(kFeaturesTable, "goals"), true},
    };
  }
  std::span<const ManagedValue> all() const { return values_; }
  std::span<const ManagedValue> root() const { return all().first(kRoot); }
  std::span<const ManagedValue> provider() const { return all().subspan(kRoot, kProvider); }
  std::span<const ManagedValue> features() const { return all().subspan(kRoot + kProvider); }

 private:
  // values_ is cut by position: root keys, then provider keys, and the rest are features. The
  // sizes come from the lists of managed keys, so a key added to one of those lists needs its
  // entry in the same group of values_, or the slices after it shift.
  static constexpr std::size_t kRoot = kManagedRootKeys.size();
  static constexpr std::size_t kProvider = kManagedProviderKeys.size();
  std::vector<ManagedValue> values_;
};

// The feature lines, which name no model or service.
std::span<const ManagedValue> featureValues() {
  // Static because the returned span points into it; a plain local would be gone before the caller
  // reads the lines.
  static const WrittenValues values("", "");
  return values.features();
}

std::string managedBlock(const WrittenValues& values) {
  std::string block(kBlockBegin);
  block.append("\n").append(generatedComment()).push_back('\n');
  for (const ManagedValue& value : values.root()) block.append(value.tomlLine()).push_back('\n');
  block.append(kBlockEnd).push_back('\n');
  return block;
}

// `values` as lines for the table at `anchor`: under its header, or with
// the key text that reaches into it from a table above.
void insertAfter(ConfigDocument& document, const TableAnchor& anchor,
                 std::span<const ManagedValue> values) {
  // Collected first and inserted in one go, so that the values keep their order. With the prefix
  // "features." the line "goals = true" becomes "features.goals = true".
  std::vector<ConfigLine> inserted;
  for (const ManagedValue& value : values) {
    inserted.push_back(document.newLine(anchor.Prefix + value.tomlLine()));
  }
  document.Lines.insert(document.Lines.begin() + static_cast<std::ptrdiff_t>(anchor.Index) + 1,
                        inserted.begin(), inserted.end());
}

// The user's lines of `document` with the feature lines put back; whether
// the feature table is there.
bool normalizeLines(ConfigDocument& document) {
  // Has to come before the search for the table. In a file with nothing but "features.goals =
  // false" no line reaches into features any more, so no anchor is found and the caller appends
  // the table.
  eraseManaged(document.Lines);
  for (ConfigLine& line : document.Lines) {
    if (line.opensTable(kProviderTable)) {
      // Gives the header one spelling and keeps the user's comment: "[ model_providers.OpenAI ]
      // # mirap relay" becomes "[model_providers.OpenAI]# mirap relay".
      line.Text = document.newLine(canonicalHeader(line.Text, kProviderHeader)).Text;
    }
  }
  const auto features = tableAnchor(document.Lines, kFeaturesTable);
  if (features) insertAfter(document, *features, featureValues());
  return features.has_value();
}

// Puts the provider table's managed lines under the user's provider
// table, if there is one; whether there was.
bool insertProvider(ConfigDocument& document, std::span<const ManagedValue> provider_values) {
  // Looked up only now, because an anchor is an index into Lines and the feature lines inserted
  // before may have moved the provider table down.
  const auto provider = tableAnchor(document.Lines, kProviderTable);
  if (provider) insertAfter(document, *provider, provider_values);
  return provider.has_value();
}

// The text of `document`, with the provider table appended unless
// `has_provider`. A line that ends in a carriage return loses it now that
// a line feed follows.
std::string withProvider(const ConfigDocument& document, bool has_provider,
                         std::span<const ManagedValue> provider_values) {
  std::string result = text::NormalizeNewlines(joinLines(document.Lines));
  if (has_provider) return result + "\n";
  // After "a = 1" this makes one blank line above the header. With no text of the user's the
  // result begins with both line feeds, which puts two blank lines under the block.
  result.append("\n\n").append(kProviderHeader).push_back('\n');
  for (const ManagedValue& value : provider_values) result.append(value.tomlLine()).push_back('\n');
  return result;
}

// The header and key lines a write puts after the user's lines.
std::vector<std::string> appendedLines(bool has_provider, bool has_features,
                                       const WrittenValues& written) {
  // These must be the lines that withProvider and updatedContent append, in the same order,
  // because the check for unclosed values judges the user's lines by what will follow them. Blank
  // lines are left out.
  std::vector<std::string> lines;
  const auto table = [&](std::string_view header, std::span<const ManagedValue> values) {
    lines.emplace_back(header);
    for (const ManagedValue& value : values) lines.push_back(value.tomlLine());
  };
  if (!has_provider) table(kProviderHeader, written.provider());
  if (!has_features) table(kFeaturesHeader, written.features());
  return lines;
}

std::string serviceOrigin(std::string_view configured) {
  const std::string_view trimmed = text::TrimRightChar(configured, '/');
  if (!trimmed.empty()) return std::string(trimmed);
  return std::string(text::TrimRightChar(settings::kServiceAPIOrigin, '/'));
}

}  // namespace

// Whitespace includes characters beyond ASCII, such as U+3000. Quotes and backslashes are
// accepted, because they are escaped when the value's line is written.
Status ValidateModel(std::string_view model) {
  if (model.empty()) return Error("model ID is required");
  if (!text::IsValidUTF8(model)) return Error("model ID must be valid UTF-8");
  if (text::ContainsWhiteSpace(model) || text::ContainsControl(model)) {
    return Error("model ID must not contain whitespace or control characters");
  }
  return Ok();
}

std::pair<std::string, bool> normalize(std::string_view content) {
  ConfigDocument document(content);
  const bool has_features = normalizeLines(document);
  return {joinLines(document.Lines), has_features};
}

std::string ensureProvider(std::string_view base, std::string_view base_url) {
  ConfigDocument document(base);
  const WrittenValues written("", base_url);
  const bool has_provider = insertProvider(document, written.provider());
  return withProvider(document, has_provider, written.provider());
}

std::string ConfigWriter::Path() const { return paths::Join(Home, "config.toml"); }

Result<std::string> ConfigWriter::updatedContent(std::string_view path, std::string_view content,
                                                 const std::string& model) const {
  // The mark has to stay the very first thing in the file, so it is taken off here and written
  // ahead of the block below.
  const auto [mark, body] = files::SplitByteOrderMark(content);
  const std::string origin = serviceOrigin(APIBaseURL);
  ConfigDocument document(body);
  const bool has_features = normalizeLines(document);
  const WrittenValues written(model, origin);
  const bool has_provider = insertProvider(document, written.provider());
  if (std::any_of(document.Lines.begin(), document.Lines.end(),
                  [](const ConfigLine& line) { return line.Unclosed; })) {
    // Kept in a variable because the views passed to the check point into these strings.
    const std::vector<std::string> appended = appendedLines(has_provider, has_features, written);
    VORLAN_TRY(checkUnclosedStayOpen(
        path, document.Lines, std::vector<std::string_view>(appended.begin(), appended.end())));
  }
  const std::string base = withProvider(document, has_provider, written.provider());

  std::string updated(mark);
  updated.append(managedBlock(written));
  if (!base.empty()) updated.append(base).push_back('\n');
  if (!has_features) {
    updated.append("\n").append(kFeaturesHeader).push_back('\n');
    for (const ManagedValue& value : written.features()) {
      updated.append(value.tomlLine()).push_back('\n');
    }
  }
  // Gets the old content with its mark and every value set above, not just the block's. A refusal
  // returns from here, before the store is touched.
  VORLAN_TRY(checkConfigChange(path, content, updated, written.all()));
  return updated;
}

Outcome<files::WriteState> ConfigWriter::WriteWithBackupState(const std::string& model) const {
  const std::string path = Path();
  if (auto valid = ValidateModel(model); !valid) return {{path, "", false}, valid};
  auto read = os::ReadFileIfExists(Store.files(), path);
  if (!read) return {{path, "", false}, read.error()};
  // A missing file counts as an empty one and gets the fresh layout.
  auto updated = updatedContent(path, read->value_or(""), model);
  if (!updated) return {{path, "", false}, updated.error()};
  // The backup path is empty when there was no file before, so callers have to tell a finished
  // write by the third field.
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
  // The text that was built is dropped; only a refusal is passed on.
  VORLAN_TRY(updatedContent(path, read->value_or(""), model));
  return Ok();
}

Outcome<std::string> ConfigWriter::Write(const std::string& model) const {
  // The path is returned even when the write failed.
  auto written = WriteWithBackupState(model);
  return {written.Value.Path, written.Done};
}

}  // namespace vorlan::codex
