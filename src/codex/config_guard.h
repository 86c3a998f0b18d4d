// The last look at a changed config.toml before it is put in place: a real
// TOML parser reads the new text, which must load when the old one did,
// hold our keys with the values written, and mean for everything else
// exactly what the old text meant.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"
#include "codex/config_lines.h"

namespace vorlan::codex {

// A key we write and the value it must read back as.
struct ManagedValue {
  KeyPath Path;
  std::variant<std::string, bool> Value;
  // The "key = value" line that writes it under its table.
  std::string tomlLine() const;
};

// Refuses `after` as the new content of the file at `path`, which held
// `before`, unless it keeps the meaning described above with `written` as
// our keys (none for a removal). A table of ours written in a form the
// line editing cannot reach (inline, or not a table) refuses any change.
// Old content that is no valid TOML is not ours to judge: then anything
// passes.
Status checkConfigChange(std::string_view path, std::string_view before, std::string_view after,
                         std::span<const ManagedValue> written);

// Refuses an edit of the file at `path` after which a string, array or
// inline table that the file never closes would close. Such a construct is
// read as its first line alone, and the lines after it as statements of
// their own, so taking out or adding a line after it could make it swallow
// lines on the next reading. `kept` are the statements the edit keeps, in
// order, with those it adds; `appended` the lines it puts after them.
Status checkUnclosedStayOpen(std::string_view path, std::span<const ConfigLine> kept,
                             std::span<const std::string_view> appended = {});

}  // namespace vorlan::codex
