#include <algorithm>
#include <optional>
#include <vector>

#include "base/format.h"
#include "base/text.h"
#include "codex/config_guard.h"
#include "codex/config_lines.h"
#include "codex/config_writer.h"
#include "files/managed_block.h"
#include "os/file_system.h"

namespace vorlan::codex {
namespace {

// Drops each provider table in which nothing of the user's (a key or a
// comment) is left. Valid TOML has one at most; with more, dropping all
// alike keeps a second removal from finding anything.
void dropEmptyProviderTables(std::vector<ConfigLine>& lines) {
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (!lines[i].opensTable(kProviderTable)) continue;
    const auto start = lines.begin() + static_cast<std::ptrdiff_t>(i);
    const auto end = std::find_if(std::next(start), lines.end(),
                                  [](const ConfigLine& line) { return line.Header.has_value(); });
    bool user_content = start->Text.find('#') != std::string::npos;
    for (auto line = std::next(start); line != end && !user_content; ++line) {
      user_content = !text::TrimSpace(line->Text).empty();
    }
    if (!user_content) lines.erase(start, end);
  }
}

// Whether something still defines the provider table or a key in it.
bool definesProvider(const std::vector<ConfigLine>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const ConfigLine& line) {
    const KeyPath path = line.Header ? line.Header->Path : line.fullKey();
    return !line.InArray && (line.Header || line.Key) && startsWith(path, kProviderTable);
  });
}

std::string withoutManaged(std::vector<ConfigLine> lines) {
  eraseManaged(lines);
  dropEmptyProviderTables(lines);
  std::string updated = joinLines(lines);
  // A bare feature table is all that our flags leave behind.
  if (text::TrimSpace(updated) == kFeaturesHeader) updated.clear();
  return updated;
}

// The user's lines. A provider table that stays (the user's keys or
// comments are in it) keeps our "name": Codex refuses a provider without
// one, and the user's own name was replaced when we wrote ours.
std::string removedText(std::string_view content) {
  std::vector<ConfigLine> lines = configLines(content);
  std::string updated = withoutManaged(lines);
  const auto name = std::find_if(lines.begin(), lines.end(), [](const ConfigLine& line) {
    return line.Managed && line.fullKey() == KeyPath{"model_providers", "OpenAI", "name"};
  });
  if (name == lines.end() || !definesProvider(configLines(updated))) return updated;
  name->Managed = false;
  return withoutManaged(std::move(lines));
}

}  // namespace

Outcome<files::RemovalResult> ConfigWriter::RemoveManaged() const {
  const std::string path = Path();
  const files::RemovalResult unchanged{path, false, false, ""};
  Store.RemoveStaleTemporaries(path);
  auto read = os::ReadFileIfExists(Store.files(), path);
  if (!read) return {unchanged, read.error()};
  if (!*read) return {unchanged, Ok()};
  const std::string& content = **read;
  const auto [mark, body] = files::SplitByteOrderMark(content);

  const std::string updated = removedText(body);
  const std::string original(text::TrimRightChar(text::NormalizeNewlines(body), '\n'));
  if (updated == original) return {unchanged, Ok()};

  if (text::TrimSpace(updated).empty()) {
    auto removed = Store.Remove(path);
    removed.Value.Path = path;
    return removed;
  }

  const std::string replacement = std::string(mark) + updated + "\n";
  if (auto checked = checkConfigChange(path, content, replacement, {}); !checked) {
    return {unchanged, checked};
  }
  auto before = Store.ListBackups(path);
  if (!before) return {unchanged, before.error()};
  if (auto written = Store.WriteWithBackup(path, replacement, 0600); !written) {
    return {unchanged, written.error()};
  }
  auto after = Store.ListBackups(path);
  if (!after) {
    if (auto restored = Store.WriteWithBackup(path, content, 0600); !restored) {
      return {{path, true, false, ""},
              Errorf("list Codex backups: %w; restore Codex config: %v", after.error(),
                     restored.error())};
    }
    return {unchanged, Errorf("list Codex backups: %w", after.error())};
  }
  return {{path, true, false, files::AddedBackup(*before, *after)}, Ok()};
}

}  // namespace vorlan::codex
