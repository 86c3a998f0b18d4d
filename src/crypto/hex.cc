#include "crypto/hex.h"

#include <cstddef>

#include "base/format.h"

namespace vorlan::crypto {
namespace {

constexpr std::string_view kDigits = "0123456789abcdef";

// The value of one digit, or -1.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string EncodeHex(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0f]);
  }
  return text;
}

Result<std::string> DecodeHex(std::string_view text) {
  // A bad digit is worth more to the reader than the count, so it wins.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (DigitValue(text[i]) < 0) {
      return Errorf("invalid hexadecimal digit %q at offset %d", text.substr(i, 1), i);
    }
  }
  if (text.size() % 2 != 0) return Errorf("odd number of hexadecimal digits: %d", text.size());
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    bytes.push_back(static_cast<char>(DigitValue(text[i]) << 4 | DigitValue(text[i + 1])));
  }
  return bytes;
}

}  // namespace vorlan::crypto
