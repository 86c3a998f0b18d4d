/*
 * Decides whether a planned edit of config.toml may go ahead, judging the old and new text by what
 * they mean as TOML and not by their bytes. checkConfigChange parses both, looks for tables that
 * line edits cannot reach, reads the written values back, and compares what remains once the
 * managed keys are erased from each side. checkUnclosedStayOpen and checkLayoutKept work on the
 * kept lines instead, for trouble that comes from which lines now follow each other. Nothing here
 * writes a file: the caller gets Ok or an error that begins with "refusing to change" and the
 * path.
 */
#include "codex/config_guard.h"

#include <algorithm>
#include <array>
#include <vector>

#include "codex/toml_document.h"

#include "base/format.h"
#include "base/text.h"
#include "codex/toml_equal.h"
#include "codex/toml_quote.h"
#include "files/managed_block.h"

namespace vorlan::codex {
namespace {

// Either document is set, or problem says why it is not. A line of 0 means that the place is not
// known.
struct Parsed {
  std::optional<toml::table> document;
  std::string problem;
  std::size_t line = 0;
};

// The byte order mark is cut off only for the ASCII scan, which it would otherwise fail; the
// parser gets the content whole. Parse errors become a Parsed, so callers need no try block.
Parsed parseTOML(std::string_view content) {
  if (!text::IsValidUTF8(content) ||
      hasNonAsciiOutsideStrings(files::SplitByteOrderMark(content).second)) {
    return {std::nullopt, "text outside strings and comments must be ASCII UTF-8", 0};
  }
  try {
    return {toml::parse(content), "", 0};
  } catch (const toml::parse_error& error) {
    return {std::nullopt, std::string(error.description()), error.source().begin.line};
  }
}

// An empty path gives the document itself, which erase relies on for root keys. A missing part, or
// a value or array where a table is needed to go on, gives nullptr.
toml::node* at(toml::table& table, std::span<const std::string> path) {
  toml::node* node = &table;
  for (const std::string& part : path) {
    toml::table* inner = node->as_table();
    if (!inner) return nullptr;
    node = inner->get(part);
    if (!node) return nullptr;
  }
  return node;
}

bool holds(toml::table& document, const ManagedValue& expected) {
  const toml::node* node = at(document, expected.Path);
  if (!node) return false;
  if (const auto* text = std::get_if<std::string>(&expected.Value)) {
    // A node without a string value gives an empty optional, which equals no text, so a value of
    // the wrong type does not count as held.
    return node->value<std::string>() == *text;
  }
  return node->value<bool>() == std::get<bool>(expected.Value);
}

// Erases the node at `path`; `only_empty` keeps it unless it is an empty
// table.
void erase(toml::table& document, const KeyPath& path, bool only_empty) {
  // The path must not be empty. For {"features", "goals"} the parent is the features table; for a
  // path of one part the span is empty and the parent is the document.
  toml::node* parent = at(document, std::span(path).first(path.size() - 1));
  toml::table* table = parent ? parent->as_table() : nullptr;
  const toml::node* child = table ? table->get(path.back()) : nullptr;
  if (!child) return;
  if (only_empty && !(child->is_table() && child->as_table()->empty())) return;
  table->erase(path.back());
}

// Every key of ours, the legacy ones last.
const std::vector<KeyPath>& ourKeys() {
  // Built once, on first use, and then shared by reference. New keys that are not legacy must go
  // before the last loop, because userMeaning leaves out the legacy ones by cutting the end of the
  // list.
  static const std::vector<KeyPath> keys = [] {
    std::vector<KeyPath> ours;
    for (std::string_view key : kManagedFeatureKeys) ours.push_back({"features", std::string(key)});
    for (std::string_view key : kManagedProviderKeys) {
      ours.push_back({"model_providers", "OpenAI", std::string(key)});
    }
    for (std::string_view key : kManagedRootKeys) ours.push_back({std::string(key)});
    for (std::string_view key : kLegacyObsoleteRootKeys) ours.push_back({std::string(key)});
    return ours;
  }();
  return keys;
}

// What the user's own settings mean: the document without every key of
// ours.
toml::table userMeaning(toml::table document, bool legacy_generated) {
  const std::vector<KeyPath>& ours = ourKeys();
  // Without the legacy marker the obsolete root keys belong to the user, so they stay in the
  // document and a change to them is noticed.
  const std::size_t count = ours.size() - (legacy_generated ? 0 : kLegacyObsoleteRootKeys.size());
  for (std::size_t i = 0; i < count; ++i) erase(document, ours[i], false);
  // The tables that hold our keys, when nothing else is in them, inner
  // ones first.
  static const std::array<KeyPath, 3> tables = {kProviderTable, KeyPath{kProviderTable[0]},
                                                kFeaturesTable};
  // Suppose the old text has no features table and the new one has only our flags in it. Erasing
  // the flags leaves an empty table on one side, which would look like a change if it stayed.
  // Inner first matters as well: model_providers becomes empty only after its OpenAI table is
  // gone.
  for (const KeyPath& table : tables) {
    erase(document, table, true);
  }
  return document;
}

std::string dotted(const KeyPath& path) {
  std::vector<std::string_view> parts(path.begin(), path.end());
  return text::Join(parts, ".");
}

// A table of ours that the old text writes in a form the line editing
// cannot reach, with the line that defines it and what to do.
std::optional<std::pair<std::size_t, std::string>> unreachableTable(toml::table& document) {
  static const std::array<KeyPath, 3> tables = {kFeaturesTable, KeyPath{kProviderTable[0]},
                                                kProviderTable};
  // Outer before inner, so that an inline model_providers is reported itself and not the OpenAI
  // table within it. A table that is absent is no obstacle.
  for (const KeyPath& table : tables) {
    const toml::node* node = at(document, table);
    if (!node) continue;
    const std::size_t line = node->source().begin.line;
    const std::string name = dotted(table);
    if (node->is_table() && node->as_table()->is_inline()) {
      return std::pair{line,
                       Sprintf("%s is an inline table; write it as a [%s] table", name, name)};
    }
    // Reached for a plain value such as features = 1, and for an array of tables written as
    // [[features]].
    if (!node->is_table()) {
      return std::pair{line, Sprintf("%s must be a table; write it as one [%s] table", name, name)};
    }
  }
  return std::nullopt;
}

// The number in the old text of a line the new text took from it, or 0.
std::size_t lineInBefore(std::string_view before, std::string_view after, std::size_t line) {
  // Newlines are normalized on both sides so that a change of line endings does not hide a match.
  // The normalized strings must stay in locals, as the split lines are views into them.
  const std::string after_text = text::NormalizeNewlines(after);
  const std::vector<std::string_view> after_lines = text::SplitLines(after_text);
  // Parsers count lines from 1, and 0 stands for an unknown line; the check also keeps the index
  // line - 1 in range.
  if (line == 0 || line > after_lines.size()) return 0;
  const std::string before_text = text::NormalizeNewlines(before);
  const std::vector<std::string_view> before_lines = text::SplitLines(before_text);
  for (std::size_t i = 0; i < before_lines.size(); ++i) {
    if (before_lines[i] == after_lines[line - 1]) return i + 1;
  }
  return 0;
}

Error refusal(std::string_view path, std::size_t line, std::string_view what) {
  return Errorf("refusing to change %s: line %d: %s", std::string(path), line, std::string(what));
}

}  // namespace

// Writes only the last part of the path, so the line must stand under the right table header:
// {"features", "goals"} with true gives "goals = true". The key is not quoted and must be valid as
// a bare key.
std::string ManagedValue::tomlLine() const {
  const std::string& key = Path.back();
  if (const auto* text = std::get_if<std::string>(&Value)) return key + " = " + tomlQuote(*text);
  return key + (std::get<bool>(Value) ? " = true" : " = false");
}

// A statement that was unclosed in the old text runs on into whatever follows it. Dropping or
// appending lines can put a closing delimiter in its way, and the lines after that would then be
// read differently, so such an edit is refused.
Status checkUnclosedStayOpen(std::string_view path, std::span<const ConfigLine> kept,
                             std::span<const std::string_view> appended) {
  // The lines of the new text, and where each kept statement begins among
  // them: a statement of several lines is scanned line by line too.
  std::vector<std::string_view> lines;
  std::vector<std::size_t> starts;
  for (const ConfigLine& line : kept) {
    // Taken before the parts are added: if the first statement has three lines, starts holds 0 and
    // 3.
    starts.push_back(lines.size());
    for (const std::string_view part : text::SplitLines(line.Text)) lines.push_back(part);
  }
  lines.insert(lines.end(), appended.begin(), appended.end());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // Scans from the statement's first line to the end of the new text, appended lines included,
    // since any of them could close it.
    if (kept[i].Unclosed && !staysOpen(std::span(lines).subspan(starts[i]))) {
      return refusal(path, kept[i].Number,
                     "a string, array or inline table opens here and is never closed");
    }
  }
  return Ok();
}

// Guards against an edit that makes the legacy marker appear in a file that did not have it, for
// instance by removing the lines above a comment. It is refused only if a kept root key would then
// count as managed.
Status checkLayoutKept(std::string_view path, const ConfigDocument& document,
                       std::span<const ConfigLine> kept, std::string_view updated) {
  if (document.legacyGenerated() || !hasLegacyGeneratedMarker(updated)) return Ok();
  // Passing true makes the obsolete root keys count as managed, as they would for a later removal.
  // Keys inside tables are left out.
  const auto obsolete = std::find_if(kept.begin(), kept.end(), [](const ConfigLine& line) {
    return line.Key && !line.Table && isManagedKey(line.fullKey(), true);
  });
  if (obsolete == kept.end()) return Ok();
  const auto comment = std::find_if(kept.begin(), kept.end(), [](const ConfigLine& line) {
    return text::TrimSpace(line.Text) == generatedComment();
  });
  return refusal(path, comment == kept.end() ? 0 : comment->Number,
                 "this comment would come first and mark the file as written by an old "
                 "version, whose " +
                     std::string(obsolete->Key->Parts.back().Text) +
                     " a later removal takes out; move or remove the comment");
}

Status checkConfigChange(std::string_view path, std::string_view before, std::string_view after,
                         std::span<const ManagedValue> written) {
  Parsed old_content = parseTOML(before);
  // Old text that does not parse has no meaning to compare with, so this check raises no objection
  // and leaves the decision to the others.
  if (!old_content.document) return Ok();
  // Refused for a removal as well as for a write: the lines of ours in such
  // a table cannot be edited either way.
  if (const auto unreachable = unreachableTable(*old_content.document)) {
    return refusal(path, unreachable->first, unreachable->second);
  }
  // Names the user's own line when the trouble sits on one that came from the old text. Otherwise,
  // and whenever new_line is 0, the message speaks of the result as a whole.
  const auto refuse = [&](std::size_t new_line, std::string_view problem) -> Status {
    if (const std::size_t line = lineInBefore(before, after, new_line)) {
      return Errorf(
          "refusing to change %s: line %d clashes with the lines vorlan writes (%s); rewrite or "
          "remove it",
          std::string(path), line, std::string(problem));
    }
    return Errorf("refusing to change %s: the result would not mean what it should (%s)",
                  std::string(path), std::string(problem));
  };

  Parsed new_content = parseTOML(after);
  if (!new_content.document) return refuse(new_content.line, new_content.problem);
  // Catches a value that was written but landed in the wrong table or reads back differently. With
  // nothing in written, the loop has nothing to check.
  for (const ManagedValue& value : written) {
    if (!holds(*new_content.document, value)) {
      return refuse(0, Sprintf("%s would not read as written", dotted(value.Path)));
    }
  }
  // Taken from the old text and used for both sides, so that the same keys are erased from each;
  // otherwise a marker that differs would itself show up as a changed setting.
  const bool legacy_generated = hasLegacyGeneratedMarker(files::SplitByteOrderMark(before).second);
  // Moves both documents away, so this comparison has to come after the checks that read them.
  if (!SameToml(userMeaning(std::move(*old_content.document), legacy_generated),
                userMeaning(std::move(*new_content.document), legacy_generated))) {
    return refuse(0, "the user's own settings would change");
  }
  return Ok();
}

}  // namespace vorlan::codex
