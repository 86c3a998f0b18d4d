// A shell profile as a user may have left it: the managed-block rules on
// their own, the key's quoting in both shells with a round trip, then
// read-back, removal and a write through a file (in memory) for a POSIX
// shell and for PowerShell, and the same PowerShell edits on the text in
// UTF-16, which must give the same text in the same encoding.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/text.h"
#include "base/utf16.h"
#include "files/filestore.h"
#include "files/managed_block.h"
#include "fuzz/check.h"
#include "fuzz/scratch_dir.h"
#include "os/file_system.h"
#include "profile/profile.h"
#include "profile/profile_text.h"
#include "profile/shell_value.h"

namespace profile = vorlan::profile;
namespace files = vorlan::files;
namespace text = vorlan::text;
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
  (void)profile::unquotePowerShellValue(content);
  const auto powershell_back = profile::unquotePowerShellValue(profile::powershellQuote(content));
  Check(powershell_back && *powershell_back == content,
        "a PowerShell-quoted value reads back as itself");
}

// A key the workflows would accept, made from the input's first line.
std::string KeyFrom(const std::string& content) {
  const std::string line(text::TrimSpace(content.substr(0, content.find('\n'))));
  if (line.empty() || text::ContainsControl(line)) return "sk-fuzz-key";
  return line;
}

// The key is read between the first mentions of the markers' texts, so a
// user's line that merely mentions one can hide the block; mentions in the
// text as the writer reads it (a UTF-16 profile decoded).
bool MentionsAMarker(const std::string& content, const std::string& key,
                     profile::ProfileFlavor flavor) {
  const auto decoded = profile::decodeProfile(flavor, "profile", content);
  for (const std::string& text : {decoded ? decoded->Text : content, key}) {
    if (text.find(profile::kProfileBeginMarker) != std::string::npos ||
        text.find(profile::kProfileEndMarker) != std::string::npos) {
      return true;
    }
  }
  return false;
}

profile::DefaultProfileWriter WriterIn(const std::string& home, profile::ProfileFlavor flavor,
                                       const char* shell) {
  profile::DefaultProfileWriter writer(
      files::FileStore(vorlan::fuzz::ScratchFileSystem(), vorlan::Now));
  writer.Home = home;
  writer.Flavor = flavor;
  writer.Shell = shell;
  return writer;
}

std::optional<std::string> ReadIfThere(const std::string& path) {
  auto read = vorlan::os::ReadFileIfExists(vorlan::fuzz::ScratchFileSystem(), path);
  return read ? *read : std::nullopt;
}

void CheckWriter(const std::string& content, const std::string& key, profile::ProfileFlavor flavor,
                 const char* shell) {
  const profile::DefaultProfileWriter writer =
      WriterIn(vorlan::fuzz::FreshScratchDir(), flavor, shell);
  vorlan::fuzz::WriteScratchFile(writer.Path(), content);
  (void)writer.ManagedAPIKey();
  (void)writer.RemoveManaged();

  vorlan::fuzz::WriteScratchFile(writer.Path(), content);
  if (writer.Write(key).Done) {
    const auto read = writer.ManagedAPIKey();
    Check(MentionsAMarker(content, key, flavor) || (read && *read == key),
          "the key just written is the one read back");
  }
}

std::optional<std::string> KeyIn(const profile::DefaultProfileWriter& writer) {
  auto key = writer.ManagedAPIKey();
  Check(key.has_value(), "a profile the program wrote reads back");
  return *key;
}

// The same edits of the same text, once in UTF-8 and once in UTF-16 with
// its mark: the UTF-16 file must hold the UTF-8 file's text, mark first.
void CheckUTF16Profile(const std::string& content, const std::string& any_key) {
  const std::string utf8 = text::ToValidUTF8(content);
  if (utf8.starts_with("\xEF\xBB\xBF")) return;  // a UTF-8 file would take it for a mark
  const std::string key = text::ToValidUTF8(any_key);
  const bool little_endian = content.size() % 2 == 0;
  const text::ByteOrder order =
      little_endian ? text::ByteOrder::kLittleEndian : text::ByteOrder::kBigEndian;
  const std::string mark = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  const auto encoded = [&](const std::optional<std::string>& bytes) -> std::optional<std::string> {
    if (!bytes) return std::nullopt;
    auto utf16 = text::EncodeUTF16(*bytes, order);
    Check(utf16.has_value(), "the UTF-8 side wrote valid UTF-8");
    return mark + *utf16;
  };

  const std::string home = vorlan::fuzz::FreshScratchDir();
  const auto plain = WriterIn(home + "/plain", profile::ProfileFlavor::kPowerShell, "");
  const auto wide = WriterIn(home + "/wide", profile::ProfileFlavor::kPowerShell, "");
  vorlan::fuzz::WriteScratchFile(plain.Path(), utf8);
  vorlan::fuzz::WriteScratchFile(wide.Path(), mark + text::EncodeUTF16(utf8, order).value());

  const bool plain_written = plain.Write(key).Done.has_value();
  const bool wide_written = wide.Write(key).Done.has_value();
  Check(plain_written == wide_written, "a write succeeds in UTF-16 exactly when it does in UTF-8");
  Check(ReadIfThere(wide.Path()) == encoded(ReadIfThere(plain.Path())),
        "a write gives the same text in UTF-16");
  Check(KeyIn(wide) == KeyIn(plain), "the key reads back the same from UTF-16");
  Check(plain.RemoveManaged().Done.has_value() == wide.RemoveManaged().Done.has_value(),
        "a removal succeeds in UTF-16 exactly when it does in UTF-8");
  Check(ReadIfThere(wide.Path()) == encoded(ReadIfThere(plain.Path())),
        "a removal gives the same text in UTF-16");

  // The raw input behind the mark, when it is not UTF-16: refused by every
  // operation, and left as it is.
  if (text::DecodeUTF16(mark + content, order)) return;
  vorlan::fuzz::WriteScratchFile(wide.Path(), mark + content);
  Check(!wide.Write(key).Done.has_value() && !wide.ManagedAPIKey().has_value() &&
            !wide.RemoveManaged().Done.has_value(),
        "a file that is not the UTF-16 its mark names is refused");
  Check(ReadIfThere(wide.Path()) == mark + content, "invalid UTF-16 is left as it is");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const std::string key = KeyFrom(content);
  CheckBlockRules(content);
  CheckQuoting(content);
  CheckWriter(content, key, profile::ProfileFlavor::kPosixShell, "/bin/bash");
  CheckWriter(content, key, profile::ProfileFlavor::kPowerShell, "");
  CheckUTF16Profile(content, key);
  return 0;
}
