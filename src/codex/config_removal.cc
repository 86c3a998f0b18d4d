#include <algorithm>
#include <optional>
#include <vector>

#include "base/format.h"
#include "base/text.h"
#include "codex/config_lines.h"
#include "codex/config_writer.h"
#include "os/file_system.h"

namespace vorlan::codex {
namespace {

// Drops the last provider table when nothing of the user's (a key or a
// comment) is left in it.
void dropEmptyProviderTable(std::vector<UserLine>& lines) {
  const auto is_provider = [](const UserLine& line) { return line.header == kProviderHeader; };
  const auto last = std::find_if(lines.rbegin(), lines.rend(), is_provider);
  if (last == lines.rend()) return;
  const auto start = std::prev(last.base());
  const auto end = std::find_if(std::next(start), lines.end(),
                                [](const UserLine& line) { return line.header.has_value(); });
  bool user_content = start->text.find('#') != std::string::npos;
  for (auto line = std::next(start); line != end && !user_content; ++line) {
    user_content = !text::TrimSpace(line->text).empty();
  }
  if (!user_content) lines.erase(start, end);
}

std::string joinLines(const std::vector<UserLine>& lines) {
  std::vector<std::string_view> texts;
  for (const UserLine& line : lines) texts.push_back(line.text);
  return std::string(text::TrimRightChar(text::Join(texts, "\n"), '\n'));
}

}  // namespace

Outcome<files::RemovalResult> ConfigWriter::RemoveManaged() const {
  const std::string path = Path();
  const files::RemovalResult unchanged{path, false, false, ""};
  auto read = os::ReadFileIfExists(Store.files(), path);
  if (!read) return {unchanged, read.error()};
  if (!*read) return {unchanged, Ok()};
  const std::string& content = **read;

  std::vector<UserLine> lines = userLines(content);
  dropEmptyProviderTable(lines);
  std::string updated = joinLines(lines);
  // A bare feature table is all that our flags leave behind.
  if (text::TrimSpace(updated) == kFeaturesHeader) updated.clear();

  const std::string original(text::TrimRightChar(text::NormalizeNewlines(content), '\n'));
  if (updated == original) return {unchanged, Ok()};

  if (text::TrimSpace(updated).empty()) {
    auto removed = Store.Remove(path);
    removed.value.Path = path;
    return removed;
  }

  auto before = Store.ListBackups(path);
  if (!before) return {unchanged, before.error()};
  if (auto written = Store.WriteWithBackup(path, updated + "\n", 0600); !written) {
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
