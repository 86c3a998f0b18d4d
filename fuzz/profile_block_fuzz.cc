// A shell profile as a user may have left it: the managed-block rules on
// their own, the key's quoting, then read-back, removal and a write
// through a file (in memory) for a POSIX shell and for PowerShell.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/clock.h"
#include "files/filestore.h"
#include "files/managed_block.h"
#include "fuzz/check.h"
#include "fuzz/scratch_dir.h"
#include "profile/profile.h"
#include "profile/shell_value.h"

namespace profile = vorlan::profile;
namespace files = vorlan::files;
using vorlan::fuzz::Check;

namespace {

void CheckBlockRules(const std::string& content) {
  const bool has =
      files::HasManagedBlock(content, profile::kProfileBeginMarker, profile::kProfileEndMarker);
  const std::string removed =
      files::RemoveManagedBlock(content, profile::kProfileBeginMarker, profile::kProfileEndMarker);
  Check(has || removed == content, "without a well-formed block nothing is removed");
  Check(!has || !files::HasManagedBlock(removed, profile::kProfileBeginMarker,
                                        profile::kProfileEndMarker),
        "with one block removed no block is left");
}

void CheckQuoting(const std::string& content) {
  (void)profile::unquoteShellValue(content);
  const auto back = profile::unquoteShellValue(profile::shellQuote(content));
  Check(back && *back == content, "a shell-quoted value reads back as itself");
  (void)profile::powershellQuote(content);
}

void CheckWriter(const std::string& content, profile::ProfileFlavor flavor, const char* shell) {
  profile::DefaultProfileWriter writer(
      files::FileStore(vorlan::fuzz::ScratchFileSystem(), vorlan::Now));
  writer.Home = vorlan::fuzz::FreshScratchDir();
  writer.Flavor = flavor;
  writer.Shell = shell;
  vorlan::fuzz::WriteScratchFile(writer.Path(), content);
  (void)writer.ManagedAPIKey();
  (void)writer.RemoveManaged();

  vorlan::fuzz::WriteScratchFile(writer.Path(), content);
  if (writer.Write("sk-fuzz-key").status) {
    const auto key = writer.ManagedAPIKey();
    // The key is read between the first mentions of the markers' texts, so
    // a user's line that merely mentions one can hide the block.
    const bool mentions = content.find(profile::kProfileBeginMarker) != std::string::npos ||
                          content.find(profile::kProfileEndMarker) != std::string::npos;
    Check(mentions || (key && *key == "sk-fuzz-key"), "the key just written is the one read back");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  CheckBlockRules(content);
  CheckQuoting(content);
  CheckWriter(content, profile::ProfileFlavor::kPosixShell, "/bin/bash");
  CheckWriter(content, profile::ProfileFlavor::kPowerShell, "");
  return 0;
}
