#include "base/utf16.h"

#include <cstddef>
#include <cstdint>

#include "base/format.h"
#include "base/text.h"

namespace vorlan::text {
namespace {

std::uint16_t unitAt(std::string_view bytes, std::size_t at, ByteOrder order) {
  const auto first = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]));
  const auto second = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at + 1]));
  return order == ByteOrder::kLittleEndian ? static_cast<std::uint16_t>(first | (second << 8))
                                           : static_cast<std::uint16_t>((first << 8) | second);
}

void appendUnit(std::string& out, std::uint16_t unit, ByteOrder order) {
  const char low = static_cast<char>(unit & 0xFF);
  const char high = static_cast<char>(unit >> 8);
  if (order == ByteOrder::kLittleEndian) {
    out.push_back(low);
    out.push_back(high);
  } else {
    out.push_back(high);
    out.push_back(low);
  }
}

bool isHighSurrogate(std::uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(std::uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

Result<std::string> DecodeUTF16(std::string_view bytes, ByteOrder order) {
  if (bytes.size() % 2 != 0) return Error("odd number of bytes");
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size(); at += 2) {
    const std::uint16_t unit = unitAt(bytes, at, order);
    if (isLowSurrogate(unit)) return Errorf("unpaired surrogate at byte %d", at);
    if (!isHighSurrogate(unit)) {
      AppendRune(out, unit);
      continue;
    }
    const std::uint16_t next = at + 2 < bytes.size() ? unitAt(bytes, at + 2, order) : 0;
    if (!isLowSurrogate(next)) return Errorf("unpaired surrogate at byte %d", at);
    AppendRune(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (next - 0xDC00));
    at += 2;
  }
  return out;
}

Result<std::string> EncodeUTF16(std::string_view utf8, ByteOrder order) {
  if (!IsValidUTF8(utf8)) return Error("text is not valid UTF-8");
  std::string out;
  out.reserve(utf8.size() * 2);
  while (!utf8.empty()) {
    const DecodedRune decoded = DecodeRune(utf8);
    utf8.remove_prefix(decoded.size);
    if (decoded.rune < 0x10000) {
      appendUnit(out, static_cast<std::uint16_t>(decoded.rune), order);
      continue;
    }
    const char32_t offset = decoded.rune - 0x10000;
    appendUnit(out, static_cast<std::uint16_t>(0xD800 + (offset >> 10)), order);
    appendUnit(out, static_cast<std::uint16_t>(0xDC00 + (offset & 0x3FF)), order);
  }
  return out;
}

}  // namespace vorlan::text
