// The checks applied to what marketplaces and users give as plugin names,
// sources, refs and sparse paths. They look at strings only.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "plugin/plugin_source.h"

namespace vorlan::plugin {

// A plugin or marketplace source given by the user, trimmed. A URL (a
// value with "://") must parse and must not carry a password.
Result<std::string> ValidateSource(std::string_view value);
// A path inside a repository, trimmed: relative, without a ".." piece.
Result<std::string> ValidateSparsePath(std::string_view value);
// A branch, tag or commit name, trimmed.
Result<std::string> ValidateRef(std::string_view value);

// `value` trimmed; `control_err` for a control character anywhere in the
// untrimmed value (so a trailing line feed is refused, not trimmed away),
// `empty_err` when nothing is left.
Result<std::string> normalize(std::string_view value, const Error& empty_err,
                              const Error& control_err);
// Whether a piece of `value` between slashes or backslashes is "..".
bool hasParentSegment(std::string_view value);
// A marketplace or plugin name that can serve as a directory name.
Status validateMarketplaceName(std::string_view name);
// The path, URL, ref and SHA of a manifest's source; its kind is free.
Status validatePluginSource(const PluginSource& source);

}  // namespace vorlan::plugin
