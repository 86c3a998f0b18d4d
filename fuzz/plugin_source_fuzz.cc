// Plugin sources and the values users and manifests give for sources,
// refs and sparse paths.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/text.h"
#include "fuzz/check.h"
#include "json/reader.h"
#include "json/writer.h"
#include "plugin/checks.h"
#include "plugin/plugin_source.h"

using vorlan::fuzz::Check;
namespace plugin = vorlan::plugin;
namespace text = vorlan::text;

namespace {

void checkTrimmedValue(const vorlan::Result<std::string>& value, const char* property) {
  if (!value) return;
  Check(!value->empty() && text::TrimSpace(*value) == *value && !text::ContainsControl(*value),
        property);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  checkTrimmedValue(plugin::ValidateSource(input), "a source is trimmed and free of controls");
  checkTrimmedValue(plugin::ValidateRef(input), "a ref is trimmed and free of controls");
  const auto path = plugin::ValidateSparsePath(input);
  checkTrimmedValue(path, "a sparse path is trimmed and free of controls");
  if (path) Check(!plugin::hasParentSegment(*path), "a sparse path has no parent piece");

  const auto value = vorlan::json::Read(input);
  if (!value) return 0;
  const auto source = plugin::ReadPluginSource(*value);
  if (!source) return 0;
  // Written and read again, a source is the same.
  const std::string written =
      vorlan::json::Write(plugin::PluginSourceJSON(*source), vorlan::json::Layout::kCompact);
  const auto reread = vorlan::json::Read(written);
  Check(reread.has_value(), "a written source is JSON");
  const auto again = plugin::ReadPluginSource(*reread);
  Check(again.has_value() && *again == *source, "a source survives writing and reading");
  return 0;
}
