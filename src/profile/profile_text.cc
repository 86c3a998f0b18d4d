/*
 * Splits a profile's raw bytes into a byte-order mark and editable text, and joins the two again
 * after an edit. decodeProfile records the mark and the encoding it found in a ProfileText, and
 * encodeProfile takes that record back with the new text, so both survive the edit. UTF-16 content
 * is converted to UTF-8 on the way in and back on the way out; other content passes through byte
 * for byte.
 */
#include "profile/profile_text.h"

#include <optional>

#include "base/format.h"
#include "base/text.h"
#include "profile/profile.h"

namespace vorlan::profile {
namespace {

constexpr std::string_view kUTF8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUTF16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUTF16BigEndianMark = "\xFE\xFF";

struct UTF16Form {
  ProfileEncoding encoding;
  std::string_view mark;
  text::ByteOrder order;
  std::string_view name;
};

constexpr UTF16Form kUTF16Forms[] = {
    {ProfileEncoding::kUTF16LittleEndian, kUTF16LittleEndianMark, text::ByteOrder::kLittleEndian,
     "UTF-16 LE"},
    {ProfileEncoding::kUTF16BigEndian, kUTF16BigEndianMark, text::ByteOrder::kBigEndian,
     "UTF-16 BE"},
};

std::optional<UTF16Form> utf16FormOf(ProfileEncoding encoding) {
  for (const UTF16Form& form : kUTF16Forms) {
    if (form.encoding == encoding) return form;
  }
  return std::nullopt;
}

// Earlier versions put the block right behind a mark, on line 1.
bool opensWithMarkedBeginMarker(std::string_view bytes) {
  if (!bytes.starts_with(kUTF8Mark)) return false;
  const std::string_view after = bytes.substr(kUTF8Mark.size());
  return text::TrimSpace(after.substr(0, after.find('\n'))) == kProfileBeginMarker;
}

// `bytes` as UTF-8 text, with a leading mark set aside when asked to.
ProfileText utf8Profile(std::string_view bytes, bool set_mark_aside) {
  if (!set_mark_aside || !bytes.starts_with(kUTF8Mark))
    return {.mark = "", .text = std::string(bytes)};
  return {.mark = std::string(kUTF8Mark), .text = std::string(bytes.substr(kUTF8Mark.size()))};
}

}  // namespace

Result<ProfileText> decodeProfile(ProfileFlavor flavor, std::string_view path,
                                  std::string_view bytes) {
  // A mark in front of anything but the begin marker stays part of the text here.
  if (flavor == ProfileFlavor::kPosixShell) {
    return utf8Profile(bytes, opensWithMarkedBeginMarker(bytes));
  }
  for (const UTF16Form& form : kUTF16Forms) {
    if (!bytes.starts_with(form.mark)) continue;
    // Decoded with its mark, so that a position in an error is one in the file.
    Result<std::string> decoded = text::DecodeUTF16(bytes, form.order);
    if (!decoded) {
      return Errorf("%s is not valid %s, the encoding its byte-order mark names: %v",
                    std::string(path), form.name, decoded.error());
    }
    // The decoded text still opens with the mark, now as UTF-8: two bytes in the file have become
    // three, hence the length of kUTF8Mark.
    return ProfileText{.encoding = form.encoding,
                       .mark = std::string(form.mark),
                       .text = decoded->substr(kUTF8Mark.size())};
  }
  return utf8Profile(bytes, true);
}

Result<std::string> encodeProfile(std::string_view path, const ProfileText& profile,
                                  std::string_view text) {
  const std::optional<UTF16Form> form = utf16FormOf(profile.encoding);
  // kUTF8 has no entry in the table, so its text goes out unconverted.
  if (!form) return profile.mark + std::string(text);
  Result<std::string> encoded = text::EncodeUTF16(text, form->order);
  if (!encoded) {
    return Errorf("cannot write %s as %s: %v", std::string(path), form->name, encoded.error());
  }
  return profile.mark + *encoded;
}

}  // namespace vorlan::profile
