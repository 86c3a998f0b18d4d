#include "crypto/hex.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/matchers.h"

namespace vorlan::crypto {
namespace {

using test_support::ErrorIs;
using test_support::HasValue;

TEST(HexTest, EncodesEveryByteAsTwoLowerCaseDigits) {
  EXPECT_EQ(EncodeHex(""), "");
  // The length is passed because the literal starts with a zero byte, at which a plain C string
  // would end.
  EXPECT_EQ(EncodeHex(std::string("\x00\x01\x7f\x80\xab\xff", 6)), "00017f80abff");

  std::string every_byte;
  // Where char is signed, values from 128 up become negative here, which covers the cast to
  // unsigned char in EncodeHex.
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  const std::string text = EncodeHex(every_byte);
  // Stops the test on a short result, since substr(504) throws when the text is shorter than that.
  ASSERT_EQ(text.size(), 512u);
  EXPECT_EQ(text.substr(0, 8), "00010203");
  // The last four bytes start at byte 252, so at digit 252 * 2 = 504.
  EXPECT_EQ(text.substr(504), "fcfdfeff");
  EXPECT_THAT(DecodeHex(text), HasValue(every_byte));
}

TEST(HexTest, DecodesDigitsOfEitherCase) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"", ""},
      {"00", std::string(1, '\0')},
      {"7f80", "\x7f\x80"},
      {"abcdef", "\xab\xcd\xef"},
      {"ABCDEF", "\xab\xcd\xef"},
      {"aBcD", "\xab\xcd"},
      {"0123456789", "\x01\x23\x45\x67\x89"},
  };
  for (const Case& c : cases) EXPECT_THAT(DecodeHex(c.text), HasValue(c.want)) << c.text;
}

TEST(HexTest, DecodingNamesWhatIsWrong) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"g0", "invalid hexadecimal digit \"g\" at offset 0"},
      {"00ff0G", "invalid hexadecimal digit \"G\" at offset 5"},
      // The digits that sit beside the bounds of each range.
      {"0/", "invalid hexadecimal digit \"/\" at offset 1"},
      {"0:", "invalid hexadecimal digit \":\" at offset 1"},
      {"@0", "invalid hexadecimal digit \"@\" at offset 0"},
      {"`0", "invalid hexadecimal digit \"`\" at offset 0"},
      {" 00", "invalid hexadecimal digit \" \" at offset 0"},
      {"00\n", "invalid hexadecimal digit \"\\n\" at offset 2"},
      {std::string("0\0", 2), "invalid hexadecimal digit \"\\x00\" at offset 1"},
      {"\xc3\xa9", "invalid hexadecimal digit \"\\xc3\" at offset 0"},
      {"0x00", "invalid hexadecimal digit \"x\" at offset 1"},
      {"abc", "odd number of hexadecimal digits: 3"},
      {"0", "odd number of hexadecimal digits: 1"},
      // A bad digit is reported before the odd count.
      {"abz", "invalid hexadecimal digit \"z\" at offset 2"},
  };
  for (const Case& c : cases) EXPECT_THAT(DecodeHex(c.text), ErrorIs(c.want)) << c.text;
}

}  // namespace
}  // namespace vorlan::crypto
