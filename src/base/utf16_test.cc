#include "base/utf16.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vorlan::text {
namespace {

using namespace std::string_literals;

TEST(UTF16Test, ConvertsBothWaysInEitherByteOrder) {
  struct Case {
    std::string utf8;
    std::string little_endian;
  };
  const Case cases[] = {
      {"", ""},
      {"a\r\n", "a\0\r\0\n\0"s},
      {"\xc3\xa9\xe4\xb8\xad\xef\xbf\xbd", "\xe9\x00\x2d\x4e\xfd\xff"s},
      {"\0"s, "\0\0"s},
      {"\xf0\x9f\x98\x80", "\x3d\xd8\x00\xde"s},  // U+1F600, a surrogate pair
      {"\xf4\x8f\xbf\xbf", "\xff\xdb\xff\xdf"},   // U+10FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string big_endian = c.little_endian;
    for (std::size_t i = 0; i + 1 < big_endian.size(); i += 2) {
      std::swap(big_endian[i], big_endian[i + 1]);
    }
    EXPECT_EQ(EncodeUTF16(c.utf8, ByteOrder::kLittleEndian).value(), c.little_endian);
    EXPECT_EQ(EncodeUTF16(c.utf8, ByteOrder::kBigEndian).value(), big_endian);
    EXPECT_EQ(DecodeUTF16(c.little_endian, ByteOrder::kLittleEndian).value(), c.utf8);
    EXPECT_EQ(DecodeUTF16(big_endian, ByteOrder::kBigEndian).value(), c.utf8);
  }
}

TEST(UTF16Test, RefusesWhatIsNotUTF16OrNotUTF8) {
  struct Case {
    std::string little_endian;
    std::string message;
  };
  const Case cases[] = {
      {"a", "odd number of bytes"},
      {"a\0b"s, "odd number of bytes"},
      {"\x3d\xd8", "unpaired surrogate at byte 0"},  // high at the end
      {"a\0\x3d\xd8"
       "b\0"s,
       "unpaired surrogate at byte 2"},                               // high, no low
      {"a\0\x00\xde"s, "unpaired surrogate at byte 2"},               // low alone
      {"\x3d\xd8\x3d\xd8\x00\xde"s, "unpaired surrogate at byte 0"},  // high, high, low
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Result<std::string> decoded = DecodeUTF16(c.little_endian, ByteOrder::kLittleEndian);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().Message(), c.message);
  }
  for (const std::string invalid : {"\xff", "a\xc3", "\xed\xa0\x80"}) {
    const Result<std::string> encoded = EncodeUTF16(invalid, ByteOrder::kBigEndian);
    ASSERT_FALSE(encoded);
    EXPECT_EQ(encoded.error().Message(), "text is not valid UTF-8");
  }
}

}  // namespace
}  // namespace vorlan::text
