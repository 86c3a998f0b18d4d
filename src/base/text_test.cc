/*
 * Checks the text helpers, mostly through tables of inputs and expected results, with malformed
 * UTF-8 spelled out in hex escapes. Encode turns a code point into bytes, which both tests
 * AppendRune and builds inputs for the trimming tests. Several failure messages print the input
 * through Quote, which keeps control and invalid bytes readable; Quote has a table of its own.
 * Many rows sit on an edge: empty input, cut-off sequences, numeric limits and characters right
 * next to an accepted range.
 */
#include "base/text.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vorlan::text {
namespace {

// Gives the UTF-8 bytes of one code point, or those of U+FFFD when it is a surrogate or out of
// range.
std::string Encode(char32_t rune) {
  std::string out;
  AppendRune(out, rune);
  return out;
}

// A refused sequence must consume one byte whatever length its lead byte announces, so that no
// valid character after it is lost: once E4 is refused in E4 41 41, both 41 bytes still decode as
// "A".
TEST(DecodeRuneTest, DecodesValidSequencesAndRejectsInvalidOnesByteByByte) {
  struct Case {
    std::string input;
    char32_t rune;
    std::size_t size;
  };
  const Case cases[] = {
      {"a", U'a', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE4\xB8\xAD", 0x4E2D, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xEF\xBF\xBD", kReplacementChar, 3},  // a real U+FFFD
      {"\xFF", kReplacementChar, 1},
      {"\x80", kReplacementChar, 1},              // lone continuation byte
      {"\xC3", kReplacementChar, 1},              // truncated
      {"\xE4\xB8", kReplacementChar, 1},          // truncated
      {"\xE4\x41\x41", kReplacementChar, 1},      // bad continuation
      {"\xC0\x80", kReplacementChar, 1},          // overlong
      {"\xE0\x80\x80", kReplacementChar, 1},      // overlong
      {"\xED\xA0\x80", kReplacementChar, 1},      // surrogate
      {"\xF4\x90\x80\x80", kReplacementChar, 1},  // beyond U+10FFFF
  };
  for (const Case& c : cases) {
    const DecodedRune decoded = DecodeRune(c.input);
    EXPECT_EQ(decoded.Rune, c.rune) << Quote(c.input);
    EXPECT_EQ(decoded.Size, c.size) << Quote(c.input);
  }
}

TEST(DecodeRuneTest, EncodingRoundTripsAndRepairsInvalidText) {
  // U+07FF, U+FFFF and U+10FFFF are the largest values of two, three and four bytes, so a mistake
  // at a length limit shows here.
  for (const char32_t rune : {U'a', char32_t{0x7FF}, char32_t{0xFFFF}, char32_t{0x10FFFF}}) {
    const std::string encoded = Encode(rune);
    EXPECT_EQ(DecodeRune(encoded).Rune, rune);
    EXPECT_EQ(DecodeRune(encoded).Size, encoded.size());
  }
  EXPECT_EQ(Encode(0xD800), "\xEF\xBF\xBD");

  // A real U+FFFD in the input is valid text and must not be taken for the mark of an invalid
  // byte.
  EXPECT_TRUE(IsValidUTF8("plain \xE4\xB8\xAD\xEF\xBF\xBD"));
  EXPECT_FALSE(IsValidUTF8("a\xFF"));
  // FF and FE are adjacent and share one replacement; "b" ends that run, so the cut-off C3 gets
  // its own.
  EXPECT_EQ(ToValidUTF8("a\xFF\xFE"
                        "b\xC3"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  EXPECT_EQ(ToValidUTF8("\xE4\xB8\xAD"), "\xE4\xB8\xAD");
}

// Every character with the Unicode White_Space property.
const char32_t kWhiteSpace[] = {
    U' ',   U'\t',  U'\n',  U'\v',  U'\f',  U'\r',  0x85,   0xA0,   0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

TEST(TrimSpaceTest, RemovesEveryWhiteSpaceCharacterAtBothEnds) {
  for (const char32_t rune : kWhiteSpace) {
    const std::string space = Encode(rune);
    EXPECT_TRUE(IsWhiteSpace(rune)) << static_cast<std::uint32_t>(rune);
    // The doubled space in front checks that trimming repeats, and the one between the letters
    // that it stops at other text.
    EXPECT_EQ(TrimSpace(space + space + "a" + space + "b" + space), "a" + space + "b")
        << static_cast<std::uint32_t>(rune);
    EXPECT_TRUE(ContainsWhiteSpace("x" + space + "y"));
  }
  EXPECT_EQ(TrimLeftSpace(" a "), "a ");
  EXPECT_EQ(TrimRightSpace(" a "), " a");
  // A cut-off sequence is no space, and takes no ASCII byte after it along.
  EXPECT_EQ(TrimRightSpace("a\xE2\x80 \t"), "a\xE2\x80");
  // The ASCII space goes first, then E2 80 A8 goes as the single character U+2028.
  EXPECT_EQ(TrimRightSpace("a\xE2\x80\xA8 "), "a");
  EXPECT_EQ(TrimSpace(" \t\n"), "");
  EXPECT_EQ(TrimSpace(""), "");
}

TEST(TrimSpaceTest, KeepsCharactersOutsideTheWhiteSpaceSet) {
  // Zero-width space, Mongolian vowel separator, byte order mark, an invalid byte.
  for (const std::string& edge :
       {Encode(0x200B), Encode(0x180E), Encode(0xFEFF), std::string("\xFF")}) {
    // The invalid byte stays at both ends because it decodes to U+FFFD, which is not white space.
    EXPECT_EQ(TrimSpace(edge + "a" + edge), edge + "a" + edge) << Quote(edge);
    EXPECT_FALSE(ContainsWhiteSpace(edge)) << Quote(edge);
  }
}

// U+2029 lies just below the embeddings, and U+2065 and U+206A lie on either side of the isolates;
// their row checks that the ranges do not reach too far.
TEST(EscapeControlsTest, EscapesControlsAndInvalidBytesOnly) {
  struct Case {
    std::string input;
    // Raw string literals hold the escapes as visible text: \x1b here is four characters, not one
    // byte.
    std::string escaped;
  } cases[] = {
      {"500 \x1b]0;pwned\x07\x1b[2J", R"(500 \x1b]0;pwned\a\x1b[2J)"},
      {"a\tb\r\n\x7f\x01", R"(a\tb\r\n\x7f\x01)"},
      // C1 as characters, and lone bytes that an 8-bit terminal reads as C1.
      {"\xC2\x9B"
       "2J \xC2\x85 \x9B\xFF",
       R"(\u009b2J \u0085 \x9b\xff)"},
      // Embeddings, overrides and isolates would reorder what follows.
      {"a\u202Ab\u202Ec\u2066d\u2069e", R"(a\u202ab\u202ec\u2066d\u2069e)"},
      {"\u2029\u2065\u206A\u200F", "\u2029\u2065\u206A\u200F"},
      // Quotes, backslashes and other text stay as they are.
      {R"(C:\Users\"x" 中文 é)", R"(C:\Users\"x" 中文 é)"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeControls(c.input), c.escaped) << Quote(c.input);
  }
}

// The values are the edges of both ranges, with 20, 7E and A0 just outside them.
TEST(IsControlTest, CoversC0DeleteAndC1Only) {
  for (const char32_t rune :
       {char32_t{0}, char32_t{0x1F}, char32_t{0x7F}, char32_t{0x80}, char32_t{0x9F}}) {
    EXPECT_TRUE(IsControl(rune)) << static_cast<std::uint32_t>(rune);
  }
  for (const char32_t rune :
       {char32_t{0x20}, char32_t{0x7E}, char32_t{0xA0}, char32_t{0x200B}, kReplacementChar}) {
    EXPECT_FALSE(IsControl(rune)) << static_cast<std::uint32_t>(rune);
  }
  EXPECT_TRUE(ContainsControl("ab\acd"));
  EXPECT_TRUE(ContainsControl("ab\xC2\x85"));
  // An invalid byte counts as U+FFFD, not as the C1 character of its value.
  EXPECT_FALSE(ContainsControl("ab\x85\x9F"));
}

TEST(QuoteTest, EscapesAsGoQuotes) {
  struct Case {
    // The row that starts with a NUL passes its length, because a plain literal would end at that
    // byte.
    std::string input;
    std::string want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {R"(say "hi" \ 'now')", R"("say \"hi\" \\ 'now'")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x01\x1b\x7f", 4), R"("\x00\x01\x1b\x7f")"},
      {"bad\xFF\xC3", R"("bad\xff\xc3")"},
      {"\xC2\x85\xC2\xA0\xC2\xAD", R"("\u0085\u00a0\u00ad")"},
      {"\xE2\x80\x8B\xE2\x80\xA8\xEF\xBB\xBF\xEE\x80\x80", R"("\u200b\u2028\ufeff\ue000")"},
      {"\xE3\x80\x80", R"("\u3000")"},
      {"a\u202Eb\u2069", R"("a\u202eb\u2069")"},
      {"\xF3\xA0\x80\x81\xF3\xB0\x80\x80", R"("\U000e0001\U000f0000")"},
      {"\xE4\xB8\xAD\xE6\x96\x87 caf\xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBD",
       "\"\xE4\xB8\xAD\xE6\x96\x87 caf\xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.input), c.want);
}

TEST(LinesTest, SplitAndNormalizeLikeGo) {
  EXPECT_EQ(SplitLines("a\nb\n"), (std::vector<std::string_view>{"a", "b", ""}));
  EXPECT_EQ(SplitLines(""), (std::vector<std::string_view>{""}));
  // One of the two carriage returns in "\r\r\n" stays, and so does the one at the end, which has
  // no line feed after it.
  EXPECT_EQ(NormalizeNewlines("a\r\nb\r\r\nc\r"), "a\nb\r\nc\r");
  EXPECT_EQ(Join(std::vector<std::string>{"a", "", "b"}, ", "), "a, , b");
}

// The largest and smallest long long are accepted, and the next value past each is refused.
TEST(ParseInt64Test, AcceptsWholeSignedNumbersWithinRange) {
  struct Case {
    std::string input;
    bool ok;
    // The smallest value is written as a subtraction, because its digits without the minus do not
    // fit a long long literal.
    long long want;
  };
  const Case cases[] = {
      {"0", true, 0},
      {"+42", true, 42},
      {"-42", true, -42},
      {"9223372036854775807", true, 9223372036854775807LL},
      {"-9223372036854775808", true, -9223372036854775807LL - 1},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"12a", false, 0},
      {" 1", false, 0},
      {"+-1", false, 0},
  };
  for (const Case& c : cases) {
    long long value = 0;
    EXPECT_EQ(ParseInt64(c.input, value), c.ok) << c.input;
    // On failure only the returned flag is checked; `want` has no meaning in those rows.
    if (c.ok) {
      EXPECT_EQ(value, c.want) << c.input;
    }
  }
}

TEST(ToLowerForMatchTest, FoldsAsciiAndTheSignsThatFoldToAscii) {
  EXPECT_EQ(ToLowerForMatch("MiXeD-09"), "mixed-09");
  // The literal is split because a hex escape takes in all hex digits that follow, and the "e"
  // would become part of it.
  EXPECT_EQ(ToLowerForMatch("\xE2\x84\xAA"
                            "ey"),
            "key");                                    // Kelvin sign
  EXPECT_EQ(ToLowerForMatch("\xC3\x89"), "\xC3\x89");  // non-ASCII kept
}

// In the long s and Kelvin sign rows the two names differ in byte length, so the comparison has to
// advance through each at its own pace.
TEST(EqualFoldTest, MatchesNamesAsJSONMembersAreMatched) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"pluginId", "PLUGINID", true},
      {"data", "Data", true},
      {"\xC5\xBFort", "sort", true},  // long s
      {"\xE2\x84\xAA"
       "ey",
       "key", true},  // Kelvin sign
      {"\xC4\xB0"
       "d",
       "id", false},  // dotted capital I: no simple fold
      {"ids", "id", false},
      {"\xC3\x89t\xC3\xA9", "ete", false},  // other letters stay apart
      {"", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(EqualFold(c.a, c.b), c.equal) << c.a << " " << c.b;
}

}  // namespace
}  // namespace vorlan::text
