// Codex's config.toml as a user may have left it: the line editing on its
// own, then inspection, removal and a write through a real file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/text.h"
#include "codex/config_lines.h"
#include "codex/config_writer.h"
#include "files/filestore.h"
#include "files/managed_block.h"
#include "fuzz/check.h"
#include "fuzz/scratch_dir.h"
#include "os/file_system.h"

using vorlan::codex::ConfigWriter;
using vorlan::fuzz::Check;
namespace text = vorlan::text;

namespace {

// Whether a marker line is left once a well-formed block is taken out: the
// remains of a damaged block, which stay in the file and keep any later
// block from being well-formed.
bool HasStrayMarker(std::string_view content) {
  using namespace vorlan::codex;
  const std::string rest =
      text::NormalizeNewlines(vorlan::files::RemoveManagedBlock(content, kBlockBegin, kBlockEnd));
  for (std::string_view line : text::SplitLines(rest)) {
    const std::string_view trimmed = text::TrimSpace(line);
    if (trimmed == kBlockBegin || trimmed == kBlockEnd) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const auto [base, has_features] = vorlan::codex::normalize(content);
  (void)has_features;
  (void)vorlan::codex::ensureProvider(base, "https://api.example.test");
  (void)vorlan::codex::userLines(content);

  ConfigWriter writer(vorlan::files::FileStore(vorlan::os::HostFileSystem(), vorlan::Now));
  writer.Home = vorlan::fuzz::FreshScratchDir();
  vorlan::fuzz::WriteScratchFile(writer.Path(), content);
  (void)writer.Inspect();
  if (writer.RemoveManaged().status) {
    const auto after = writer.Inspect();
    Check(after && !after->Managed, "what a removal leaves holds no managed block");
  }

  vorlan::fuzz::WriteScratchFile(writer.Path(), content);
  if (writer.Write("gpt-6").status) {
    const auto after = writer.Inspect();
    Check(after && (after->Managed || HasStrayMarker(content)),
          "what a write over undamaged content leaves holds the managed block");
    Check(after && after->Model == "gpt-6", "what a write leaves selects the model written");
  }
  return 0;
}
