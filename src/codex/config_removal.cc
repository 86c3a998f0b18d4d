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
                                  [](const ConfigLine& line) { return line.Header != nullptr; });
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
    if (line.inArray()) return false;
    if (line.Header) return startsWith(line.Header->Path, kProviderTable);
    return line.Key && line.keyStartsWith(kProviderTable);
  });
}

std::vector<ConfigLine> keptLines(std::vector<ConfigLine> lines) {
  eraseManaged(lines);
  dropEmptyProviderTables(lines);
  return lines;
}

// The user's lines. A provider table that stays (the user's keys or
// comments are in it) keeps our "name": Codex refuses a provider without
// one, and the user's own name was replaced when we wrote ours.
std::vector<ConfigLine> removedLines(ConfigDocument& document) {
  std::vector<ConfigLine> kept = keptLines(document.Lines);
  const auto name =
      std::find_if(document.Lines.begin(), document.Lines.end(), [](const ConfigLine& line) {
        return line.Managed && line.keyIs({"model_providers", "OpenAI", "name"});
      });
  if (name == document.Lines.end() || !definesProvider(kept)) return kept;
  name->Managed = false;
  return keptLines(document.Lines);
}

std::string textOf(std::span<const ConfigLine> lines) {
  std::string text = joinLines(lines);
  // A bare feature table is all that our flags leave behind.
  if (text::TrimSpace(text) == kFeaturesHeader) text.clear();
  return text;
}

// What stays of a file without a mark is written so that it still has
// none: its first line may begin with the mark's character, U+FEFF.
std::string withMark(std::string_view mark, std::string_view text) {
  std::string written(mark);
  if (mark.empty() && text.starts_with(files::kByteOrderMark)) written.push_back('\n');
  written.append(text).push_back('\n');
  return written;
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

  ConfigDocument document(body);
  const std::vector<ConfigLine> kept = removedLines(document);
  const std::string updated = textOf(kept);
  if (updated == text::TrimRightChar(document.text(), '\n')) return {unchanged, Ok()};
  if (auto sound = checkUnclosedStayOpen(path, kept); !sound) return {unchanged, sound};
  if (auto layout = checkLayoutKept(path, document, kept, updated); !layout) {
    return {unchanged, layout};
  }

  if (text::TrimSpace(updated).empty()) {
    auto removed = Store.Remove(path);
    removed.Value.Path = path;
    return removed;
  }

  const std::string replacement = withMark(mark, updated);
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
