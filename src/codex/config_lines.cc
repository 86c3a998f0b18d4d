/*
 * Turns the text of a config into one ConfigLine per statement and records its key, the table it
 * stands in and whether it is ours. The ConfigDocument constructor drives this: it normalizes line
 * ends, splits statements, marks our block, then walks the lines once, carrying the latest table
 * header forward. Lines hold views and pointers into storage the document owns, so they must not
 * outlive it. The free functions at the end filter the lines, find where a table can be extended
 * and join them back into text.
 */
#include "codex/config_lines.h"

#include <algorithm>

#include "base/text.h"
#include "vorlan/build_settings.h"

namespace vorlan::codex {
namespace {

template <std::size_t N>
bool oneOf(std::string_view key, const std::array<std::string_view, N>& keys) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// A one-line statement trimmed, as markers are compared; empty for one of
// several lines.
std::string_view markerText(const ConfigLine& line) {
  if (line.Text.find('\n') != std::string::npos) return {};
  return text::TrimSpace(line.Text);
}

// Marks the lines of the one well-formed block: exactly one begin marker,
// then exactly one end marker, no marker out of turn.
void markBlock(std::vector<ConfigLine>& lines) {
  std::optional<std::size_t> begin;
  std::optional<std::size_t> end;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view marker = markerText(lines[i]);
    if (marker == kBlockBegin) {
      // Returning here leaves every line unmarked, since Block is set only after the whole scan
      // has succeeded.
      if (begin) return;
      begin = i;
    } else if (marker == kBlockEnd) {
      if (!begin || end) return;
      end = i;
    }
  }
  if (!begin || !end) return;
  for (std::size_t i = *begin; i <= *end; ++i) lines[i].Block = true;
}

// The key of an assignment as TOML reads it; a line TOML would refuse
// keeps the plain reading of the text before its first "=".
std::optional<LineKey> assignment(std::string_view statement, std::vector<KeyPart>& parts,
                                  std::deque<std::string>& unescaped) {
  const std::string_view first_line = statement.substr(0, statement.find('\n'));
  if (first_line.find('=') == std::string_view::npos) return std::nullopt;
  // Remembers where this key's parts begin, because the vector is shared by all lines and a failed
  // parse must be undone without touching earlier keys.
  const std::size_t first = parts.size();
  if (const auto end = parseDottedKey(first_line, 0, parts, unescaped)) {
    std::size_t after = *end;
    while (after < first_line.size() && (first_line[after] == ' ' || first_line[after] == '\t')) {
      ++after;
    }
    if (after < first_line.size() && first_line[after] == '=') {
      // The span points into the vector's buffer, so the caller must have reserved enough room
      // that no later push reallocates it.
      return LineKey{std::span(parts).subspan(first), *end};
    }
    parts.resize(first);
  }
  // For "my key = 1" the dotted reading stops before "key" and finds no "=", so the whole "my key"
  // becomes a single part with Start 0 and End 6. A commented "# model = x" likewise gets the key
  // "# model", which does not equal "model".
  const std::string_view plain = assignmentKey(first_line);
  if (plain.empty()) return std::nullopt;
  // The subtraction works because assignmentKey returns a view into first_line; the empty result,
  // which need not point there, has already been turned away.
  const auto start = static_cast<std::size_t>(plain.data() - first_line.data());
  parts.push_back({plain, start});
  return LineKey{std::span(parts).subspan(first), start + plain.size()};
}

// tableHeader with room for the key's parts supplied.
std::optional<TableHeader> readHeader(std::string_view line, std::vector<KeyPart>& parts,
                                      std::deque<std::string>& unescaped) {
  const std::string_view trimmed = text::TrimSpace(line);
  // Neither reading below takes a line that does not begin so.
  if (!trimmed.starts_with('[')) return std::nullopt;
  const bool array = trimmed.starts_with("[[");
  const std::string_view close = array ? "]]" : "]";
  // The vector is scratch space that loses its old contents, so it must not be the one that holds
  // the lines' keys.
  parts.clear();
  if (const auto end = parseDottedKey(trimmed, array ? 2 : 1, parts, unescaped)) {
    std::string_view rest = text::TrimSpace(trimmed.substr(*end));
    if (rest.starts_with(close)) {
      rest = text::TrimSpace(rest.substr(close.size()));
      if (rest.empty() || rest.front() == '#') {
        TableHeader header{{}, array};
        // Copies the parts into strings of its own, so the header does not depend on the scratch
        // vector.
        for (const KeyPart& part : parts) header.Path.emplace_back(part.Text);
        return header;
      }
    }
  }
  // A header that is no valid TOML key, such as [features x], still starts a table, so the keys
  // below it are not credited to the table above. Its path is one part with the brackets kept,
  // "[features x]", which differs from the plain name "features".
  if (auto compact = sectionHeader(line)) {
    return TableHeader{{*compact}, compact->starts_with("[[")};
  }
  return std::nullopt;
}

// The parts of a line's key with its table in front, without copying them.
class FullKey {
 public:
  // Borrows the line's table path and key parts, so it must not outlive them. A line above the
  // first header has no table and contributes its key alone.
  explicit FullKey(const ConfigLine& line)
      : table_(line.Table ? &line.Table->Path : nullptr),
        key_(line.Key ? line.Key->Parts : std::span<const KeyPart>()) {}
  std::size_t size() const { return tableSize() + key_.size(); }
  std::string_view operator[](std::size_t i) const {
    return i < tableSize() ? std::string_view((*table_)[i]) : key_[i - tableSize()].Text;
  }

 private:
  std::size_t tableSize() const { return table_ ? table_->size() : 0; }
  const KeyPath* table_;
  std::span<const KeyPart> key_;
};

// A template so that it takes a KeyPath as well as a FullKey, which saves building strings for
// each line. The length picks the case: features.goals has two parts and is looked up among the
// feature keys, while a path of four parts is never ours.
template <class Path>
bool isManagedPath(const Path& path, bool legacy_generated) {
  switch (path.size()) {
    case 1:
      return oneOf(path[0], kManagedRootKeys) ||
             (legacy_generated && oneOf(path[0], kLegacyObsoleteRootKeys));
    case 2: return path[0] == kFeaturesTable[0] && oneOf(path[1], kManagedFeatureKeys);
    case 3:
      return path[0] == kProviderTable[0] && path[1] == kProviderTable[1] &&
             oneOf(path[2], kManagedProviderKeys);
    default: return false;
  }
}

// The number of key parts `text` can hold: one a line and one after each
// dot at most.
std::size_t keyPartBound(std::string_view text) {
  // For "a.b = 1\nc = 2" this gives one dot plus one line feed plus one, 3, just enough for a, b
  // and c. Dots inside values only make the bound larger.
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '.') +
                                  std::count(text.begin(), text.end(), '\n')) +
         1;
}

}  // namespace

bool startsWith(const KeyPath& path, const KeyPath& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Built on the first call and kept for the life of the program, so the reference stays valid.
const std::string& generatedComment() {
  static const std::string comment =
      std::string("# Generated by ") + settings::kReleaseOrigin + "/.";
  return comment;
}

// Cuts at the first "#" even inside quotes, so ["a#b"] yields nothing here; readHeader tries the
// real key parser first. For [[x]] the inner brackets remain in the name, and the result is [[x]]
// again.
std::optional<std::string> sectionHeader(std::string_view line) {
  std::string_view candidate = text::TrimSpace(line);
  if (const auto hash = candidate.find('#'); hash != std::string_view::npos) {
    candidate = text::TrimSpace(candidate.substr(0, hash));
  }
  // The size test comes first because front() and back() need a character to look at.
  if (candidate.size() < 2 || candidate.front() != '[' || candidate.back() != ']') {
    return std::nullopt;
  }
  const std::string_view name = text::TrimSpace(candidate.substr(1, candidate.size() - 2));
  if (name.empty()) return std::nullopt;
  return "[" + std::string(name) + "]";
}

std::string_view assignmentKey(std::string_view line) {
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  return text::TrimSpace(line.substr(0, equals));
}

// Keeps the comment of the old line from its first "#" but drops the spaces in front of it.
std::string canonicalHeader(std::string_view line, std::string_view header) {
  std::string result(header);
  if (const auto hash = line.find('#'); hash != std::string_view::npos) {
    result.append(line.substr(hash));
  }
  return result;
}

bool hasLegacyGeneratedMarker(std::string_view content) {
  // Line ends need not be turned into line feeds first: the trim takes a
  // carriage return at the end of a line as well.
  while (!content.empty()) {
    const std::size_t newline = content.find('\n');
    const std::string_view trimmed = text::TrimSpace(content.substr(0, newline));
    if (!trimmed.empty()) return trimmed == generatedComment();
    // Without this break npos + 1 would wrap to 0, remove nothing and loop forever on a blank last
    // line.
    if (newline == std::string_view::npos) break;
    content.remove_prefix(newline + 1);
  }
  return false;
}

std::optional<TableHeader> tableHeader(std::string_view line) {
  std::vector<KeyPart> parts;
  std::deque<std::string> unescaped;
  return readHeader(line, parts, unescaped);
}

bool isManagedKey(const KeyPath& path, bool legacy_generated) {
  return isManagedPath(path, legacy_generated);
}

KeyPath ConfigLine::fullKey() const {
  const FullKey key(*this);
  KeyPath path;
  for (std::size_t i = 0; i < key.size(); ++i) path.emplace_back(key[i]);
  return path;
}

// A line without a key compares as its table's path alone, so check Key first where that matters.
bool ConfigLine::keyIs(std::initializer_list<std::string_view> path) const {
  const FullKey key(*this);
  if (key.size() != path.size()) return false;
  std::size_t i = 0;
  for (const std::string_view part : path) {
    if (key[i++] != part) return false;
  }
  return true;
}

bool ConfigLine::keyStartsWith(const KeyPath& prefix) const {
  const FullKey key(*this);
  if (key.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (key[i] != prefix[i]) return false;
  }
  return true;
}

std::optional<std::string_view> ConfigLine::keyDirectlyIn(const KeyPath& table) const {
  const FullKey key(*this);
  // Without the Key test a blank line under [features.x] would pass for the key x in features,
  // since its full path is the table's own.
  if (!Key || key.size() != table.size() + 1 || !keyStartsWith(table)) return std::nullopt;
  return key[table.size()];
}

bool ConfigLine::opensTable(const KeyPath& path) const {
  return Header && !Header->Array && Header->Path == path;
}

ConfigDocument::ConfigDocument(std::string_view content) {
  legacyGenerated_ = hasLegacyGeneratedMarker(content);
  const std::string_view normalized = texts_.emplace_back(text::NormalizeNewlines(content));
  // Must come before any key is read: the lines keep spans into this vector, and growing it later
  // would leave them dangling.
  keyParts_.reserve(keyPartBound(normalized));
  const std::vector<Statement> statements = splitStatements(normalized);
  Lines.reserve(statements.size());
  for (const Statement& statement : statements) {
    ConfigLine& line = Lines.emplace_back();
    line.Text = statement.Text;
    line.Number = statement.Line;
    line.Unclosed = statement.Unclosed;
  }
  // Has to run before the loop below, which asks Block whether a header may open a table.
  markBlock(Lines);

  const TableHeader* table = nullptr;
  std::vector<KeyPart> header_parts;
  for (ConfigLine& line : Lines) {
    // Nothing in our block opens a table.
    auto header = readHeader(line.Text.substr(0, line.Text.find('\n')), header_parts, unescaped_);
    if (header && !line.Block) {
      // Later lines keep this address, so headers_ must not move its elements as it grows.
      table = &headers_.emplace_back(std::move(*header));
      line.Header = table;
    } else if (!header) {
      line.Key = assignment(line.Text, keyParts_, unescaped_);
    }
    // Set before Managed is worked out, because FullKey puts the table's path in front of the key.
    // A header line gets itself as its table.
    line.Table = table;
    line.Managed = line.Key && !line.inArray() && isManagedPath(FullKey(line), legacyGenerated_);
  }
}

// The document stores the text, but the line is not added to Lines; the caller places it. Only
// Text is filled in.
ConfigLine ConfigDocument::newLine(std::string text) {
  ConfigLine line;
  line.Text = texts_.emplace_back(std::move(text));
  return line;
}

ConfigDocument configLines(std::string_view content) { return ConfigDocument(content); }

// Removing a header line does no harm to the lines under it, as their Table points into the
// document's headers and not at the line.
void eraseManaged(std::vector<ConfigLine>& lines) {
  std::erase_if(lines, [](const ConfigLine& line) { return line.Block || line.Managed; });
}

ConfigDocument userLines(std::string_view content) {
  ConfigDocument document(content);
  eraseManaged(document.Lines);
  return document;
}

// A real header wins over a dotted key, even one that stands earlier, so all lines are searched
// for it first.
std::optional<TableAnchor> tableAnchor(std::span<const ConfigLine> lines, const KeyPath& table) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].opensTable(table)) return TableAnchor{i, ""};
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ConfigLine& line = lines[i];
    const std::size_t depth_above = line.Table ? line.Table->Path.size() : 0;
    if (!line.Key || line.inArray() || depth_above >= table.size()) continue;
    const FullKey full(line);
    // An equal length means the key assigns the table itself, as in model_providers.OpenAI = {},
    // which leaves no place for a further dotted key.
    if (full.size() <= table.size() || !line.keyStartsWith(table)) continue;
    const std::span<const KeyPart> parts = line.Key->Parts;
    // With [model_providers] above and "OpenAI.retries = 4", one of the two table parts is left to
    // the key, so depth is 1 and the prefix is the text up to the start of parts[1], "OpenAI.".
    // The length check above guarantees that parts[depth] exists.
    const std::size_t depth = table.size() - depth_above;
    return TableAnchor{
        i, std::string(line.Text.substr(parts[0].Start, parts[depth].Start - parts[0].Start))};
  }
  return std::nullopt;
}

std::string joinLines(std::span<const ConfigLine> lines) {
  std::size_t size = 0;
  for (const ConfigLine& line : lines) size += line.Text.size() + 1;
  std::string joined;
  joined.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined.push_back('\n');
    joined.append(lines[i].Text);
  }
  // The text "a\n" splits into "a" and an empty line, which join to "a\n" and are trimmed back to
  // "a"; the result has no final line feed.
  joined.resize(text::TrimRightChar(joined, '\n').size());
  return joined;
}

}  // namespace vorlan::codex
