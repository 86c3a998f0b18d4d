/*
 * Converts a plugin source between JSON and the struct. Reading takes a string, null or an object
 * and stops at the first listed member of a wrong type; writing gives the object form, so a source
 * read from a plain string is written back as an object.
 */
#include "plugin/plugin_source.h"

#include <utility>
#include <vector>

#include "base/format.h"

namespace vorlan::plugin {

Result<PluginSource> ReadPluginSource(const json::Value& value) {
  if (value.IsString()) return PluginSource{.Kind = "local", .Path = *value.AsString()};
  if (value.IsNull()) return PluginSource{};
  if (!value.IsObject()) return Error("plugin source is not a string or an object");

  PluginSource source;
  // Each name is paired with a pointer into `source`, so the loop fills the result in place.
  const std::pair<std::string_view, std::string*> fields[] = {
      {"source", &source.Kind}, {"url", &source.URL}, {"path", &source.Path},
      {"ref", &source.Ref},     {"sha", &source.SHA},
  };
  for (const auto& [name, field] : fields) {
    const json::Value* member = value.Find(name);
    if (member == nullptr || member->IsNull()) continue;
    if (!member->IsString()) return Errorf("plugin source member %q is not a string", name);
    *field = *member->AsString();
  }
  return source;
}

json::Value PluginSourceJSON(const PluginSource& source) {
  std::vector<json::Member> members;
  members.push_back({"source", json::Value::String(source.Kind)});
  const std::pair<std::string_view, const std::string*> optional[] = {
      {"url", &source.URL}, {"path", &source.Path}, {"ref", &source.Ref}, {"sha", &source.SHA}};
  for (const auto& [name, field] : optional) {
    if (!field->empty()) members.push_back({std::string(name), json::Value::String(*field)});
  }
  // The push order is not the written order: source, url, path comes out as path, source, url.
  return json::Value::Map(std::move(members));
}

}  // namespace vorlan::plugin
