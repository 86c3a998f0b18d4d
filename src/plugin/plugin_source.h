// Where a plugin's files come from, as a marketplace manifest names it.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "json/value.h"

namespace vorlan::plugin {

struct PluginSource {
  std::string Kind{};  // "local", "git-subdir", or another kind carried through
  std::string URL{};   // repository or resource
  std::string Path{};  // inside the repository
  std::string Ref{};   // branch, tag or commit name
  std::string SHA{};   // pinned commit
  friend bool operator==(const PluginSource&, const PluginSource&) = default;
};

// A source from its JSON value: a string is a local path; an object gives
// the members "source", "url", "path", "ref" and "sha" (names matched
// ignoring case, unknown ones ignored); null is an empty source.
Result<PluginSource> ReadPluginSource(const json::Value& value);

// A raw source value as the adapter passes it on: in an object, the member
// that ReadPluginSource took for a field goes under the field's own name
// and the others matching that field are dropped, so that what the Codex
// CLI reads is what was checked; other members and values stay as read.
json::Value CheckedRawSource(const json::Value& raw);

// Always the object form: "source" present, the others only when set,
// members in sorted order.
json::Value PluginSourceJSON(const PluginSource& source);

}  // namespace vorlan::plugin
