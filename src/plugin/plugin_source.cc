/*
 * Converts a manifest's source value into a PluginSource and back to JSON, and prepares the raw
 * value for handing on. Reading and CheckedRawSource must agree on which of several members
 * spelling the same field counts, or the value passed on would differ from the one checked.
 */
#include "plugin/plugin_source.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/text.h"

namespace vorlan::plugin {
namespace {

// The members a source object is read from.
constexpr std::string_view kFields[] = {"source", "url", "path", "ref", "sha"};

// Returns the address of the entry in kFields, so that two spellings of a field compare equal as
// pointers; null for an unknown name.
const std::string_view* fieldOf(std::string_view member) {
  for (const std::string_view& field : kFields) {
    if (text::EqualFold(member, field)) return &field;
  }
  return nullptr;
}

}  // namespace

Result<PluginSource> ReadPluginSource(const json::Value& value) {
  if (value.IsString()) return PluginSource{.Kind = "local", .Path = *value.AsString()};
  if (value.IsNull()) return PluginSource{};
  if (!value.IsObject()) return Error("plugin source is not a string or an object");

  PluginSource source;
  // Runs parallel to kFields by index: a field added or moved in one must be in the other.
  std::string* const fields[] = {&source.Kind, &source.URL, &source.Path, &source.Ref, &source.SHA};
  for (std::size_t i = 0; i < std::size(kFields); ++i) {
    const std::string_view name = kFields[i];
    std::string* const field = fields[i];
    const json::Value* member = value.Find(name);
    // A null member counts as absent and leaves its field empty.
    if (member == nullptr || member->IsNull()) continue;
    if (!member->IsString()) return Errorf("plugin source member %q is not a string", name);
    *field = *member->AsString();
  }
  return source;
}

// For example, {"Path":"a","x":1,"path":"b"} becomes {"x":1,"path":"b"}. Unknown members stay,
// even repeated ones.
json::Value CheckedRawSource(const json::Value& raw) {
  if (!raw.IsObject()) return raw;
  const std::span<const json::Member> members = raw.Members();
  // From the end: the last member of a field is the one that was read.
  std::vector<json::Member> kept;
  std::vector<const std::string_view*> seen;
  for (auto member = members.rbegin(); member != members.rend(); ++member) {
    const std::string_view* field = fieldOf(member->Name);
    if (field == nullptr) {
      kept.push_back(*member);
    } else if (std::find(seen.begin(), seen.end(), field) == seen.end()) {
      seen.push_back(field);
      kept.push_back({std::string(*field), member->Value});
    }
  }
  std::reverse(kept.begin(), kept.end());
  return json::Value::Object(std::move(kept));
}

// Members are added with "source" first; Map puts them in sorted order.
json::Value PluginSourceJSON(const PluginSource& source) {
  std::vector<json::Member> members;
  members.push_back({"source", json::Value::String(source.Kind)});
  const std::pair<std::string_view, const std::string*> optional[] = {
      {"url", &source.URL}, {"path", &source.Path}, {"ref", &source.Ref}, {"sha", &source.SHA}};
  for (const auto& [name, field] : optional) {
    if (!field->empty()) members.push_back({std::string(name), json::Value::String(*field)});
  }
  return json::Value::Map(std::move(members));
}

}  // namespace vorlan::plugin
