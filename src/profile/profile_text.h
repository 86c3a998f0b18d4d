// A profile's bytes as the text the block is edited in, and back. For
// PowerShell a byte-order mark names the encoding (Windows PowerShell's
// own redirections write UTF-16) and stays the file's first bytes; for a
// POSIX shell it is three bytes of line 1, which the block goes above.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/utf16.h"
#include "profile/profile_flavor.h"

namespace vorlan::profile {

enum class ProfileEncoding { kUTF8, kUTF16LittleEndian, kUTF16BigEndian };

struct ProfileText {
  ProfileEncoding encoding = ProfileEncoding::kUTF8;
  // The mark that stays ahead of the text, "" for none.
  std::string mark;
  // UTF-8 when the encoding is UTF-16; as read otherwise.
  std::string text;
};

// Refuses a file that is not valid in the UTF-16 its mark names. A POSIX
// profile whose mark stands in front of a begin marker (as earlier versions
// wrote it) has the mark set aside, so that the block is found.
Result<ProfileText> decodeProfile(ProfileFlavor flavor, std::string_view path,
                                  std::string_view bytes);

// The bytes of the profile at `path` with `text` in place of
// `profile.text`: its mark, then `text` in its encoding.
Result<std::string> encodeProfile(std::string_view path, const ProfileText& profile,
                                  std::string_view text);

}  // namespace vorlan::profile
