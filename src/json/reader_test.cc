/*
 * Checks Read and Decoder on texts held in memory: the raw bytes and decoded contents of values,
 * member lookup, integer conversion and error wording. A value has two views, Raw() with the bytes
 * as given and the accessors with its content, and several tests compare both. Where a text holds
 * several values, the tests call Next until it fails, then check that the failure is the end of
 * the input and not an error in the text.
 */
#include "json/reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/matchers.h"

namespace vorlan::json {
namespace {

using ::testing::ElementsAre;
using ::testing::Optional;
using ::vorlan::test_support::ErrorIs;
using ::vorlan::test_support::IsOk;

std::vector<std::string> Names(const Value& object) {
  std::vector<std::string> names;
  for (const Member& member : object.Members()) names.push_back(member.Name);
  return names;
}

TEST(ReaderTest, ValuesKeepTheirExactText) {
  const std::string text =
      " {\"name\" : \"x\\u0041\" ,\"list\":[ 1.50 ,{ \"k\" :null}, [] ,true],\n"
      "  \"n\": -0e+1, \"s\": \"\\ud800\xFF\"}\t";
  Result<Value> read = Read(text);
  ASSERT_THAT(read, IsOk());
  // Leaves out the space in front and the tab behind: the root's raw text runs from brace to
  // brace.
  EXPECT_EQ(read->Raw(), text.substr(1, text.size() - 2));
  EXPECT_THAT(Names(*read), ElementsAre("name", "list", "n", "s"));

  const Value* name = read->Find("name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->Raw(), R"("x\u0041")");
  EXPECT_EQ(*name->AsString(), "xA");

  const Value* list = read->Find("list");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Raw(), R"([ 1.50 ,{ "k" :null}, [] ,true])");
  std::vector<std::string> raw;
  for (const Value& element : list->Elements()) raw.emplace_back(element.Raw());
  // White space around the commas belongs to no element, while the space inside the braces stays.
  EXPECT_THAT(raw, ElementsAre("1.50", R"({ "k" :null})", "[]", "true"));
  EXPECT_EQ(*list->Elements()[0].AsNumberText(), "1.50");
  EXPECT_EQ(list->Elements()[1].Find("k")->Raw(), "null");
  EXPECT_THAT(list->Elements()[3].AsBoolean(), Optional(true));

  EXPECT_EQ(read->Find("n")->Raw(), "-0e+1");
  // Repaired in the value, exact in the raw text.
  EXPECT_EQ(read->Find("s")->Raw(), "\"\\ud800\xFF\"");
  // The unpaired escape and the stray byte each became one U+FFFD, hence its three bytes twice.
  EXPECT_EQ(*read->Find("s")->AsString(), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(ReaderTest, MembersMatchUnderSimpleFoldingAndTheLastWins) {
  Result<Value> read = Read(
      R"({"ID": 1, "id": 2, "Id": 3, "i\u0130d": 4, "\u212aey": 5, "\u017fize": 6, "other": 7})");
  ASSERT_THAT(read, IsOk());
  // ID, id and Id are three members under one folded name; Find gives the last, Count all three.
  EXPECT_EQ(read->Find("id")->Raw(), "3");
  EXPECT_EQ(read->Count("iD"), 3u);
  EXPECT_EQ(read->Find("key")->Raw(), "5");   // Kelvin sign
  EXPECT_EQ(read->Find("size")->Raw(), "6");  // long s
  EXPECT_EQ(read->Find("iid"), nullptr);      // the dotted capital I has no simple fold
  EXPECT_EQ(read->Find("missing"), nullptr);
  EXPECT_EQ(read->Count("missing"), 0u);
  EXPECT_EQ(Names(*read).size(), 7u);

  EXPECT_THAT(RefuseUnknownMembers(*read, {"id", "i\u0130d", "KEY", "size", "other"}), IsOk());
  EXPECT_THAT(RefuseUnknownMembers(*read, {"id", "key", "size", "other"}),
              ErrorIs("unknown member \"i\u0130d\""));
  // An array lists no members, so even an empty list of known names refuses nothing.
  EXPECT_THAT(RefuseUnknownMembers(Value::Array({}), {}), IsOk());
}

TEST(ReaderTest, Int64IsAnIntegerLiteralInRange) {
  // The two limits of long long must pass and one above the upper must not. 1.0 and 1e2 are whole
  // numbers in value but not written as integers, so they give none.
  struct Case {
    const char* text;
    std::optional<long long> value;
  } cases[] = {
      {"1", 1},
      {"-0", 0},
      {"9223372036854775807", 9223372036854775807LL},
      {"-9223372036854775808", std::numeric_limits<long long>::min()},
      {"9223372036854775808", std::nullopt},
      {"1.0", std::nullopt},
      {"1e2", std::nullopt},
      {"\"1\"", std::nullopt},
      {"true", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Value> read = Read(c.text);
    ASSERT_THAT(read, IsOk());
    EXPECT_EQ(read->AsInt64(), c.value);
  }
}

TEST(ReaderTest, ErrorsNameOneByteAndItsOffset) {
  // Offsets count from 0. In the text with \xFF\xFE each bad byte grows to three, so the parser
  // stops at 11; taking off two for each gives 7.
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "unexpected end of JSON input"},
      {" \n", "unexpected end of JSON input"},
      {R"({"a": )", "unexpected end of JSON input"},
      {R"({"a": "b)", "unexpected end of JSON input"},
      {R"({"a": 1} x)", R"(invalid character "x" at offset 9)"},
      {R"({"a": 1}})", R"(invalid character "}" at offset 8)"},
      {R"({"a" 1})", R"(invalid character "1" at offset 5)"},
      {"[\"a\x1b\"]", R"(invalid character "\x1b" at offset 3)"},
      {R"(["\x"])", R"(invalid character "x" at offset 3)"},
      {"12x", R"(invalid character "x" at offset 2)"},
      {"\xFF", R"(invalid character "\xff" at offset 0)"},
      // Offsets count the bytes as given, not as repaired.
      {"[\"\xFF\xFE\", x]", R"(invalid character "x" at offset 7)"},
      // Past a number beyond a double, the offset still counts the bytes
      // as given.
      {"[1e400\xFF]", R"(invalid character "\xff" at offset 6)"},
      {"[1e400e5]", R"(invalid character "e" at offset 6)"},
      {std::string(10001, '[') + std::string(10001, ']'), "exceeded max depth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    EXPECT_THAT(Read(c.text), ErrorIs(c.error));
  }
  EXPECT_THAT(Read(std::string(10000, '[') + std::string(10000, ']')), IsOk());
}

TEST(ReaderTest, NumbersBeyondADoubleAreReadAsWritten) {
  // Nothing converts a number, so one that no double holds is no error.
  const std::string text = "{\"created\": 1e400, \"s\": \"\xFF\", \"n\": [-2.5E+999]}";
  Result<Value> read = Read(text);
  ASSERT_THAT(read, IsOk());
  // The parser was handed 1e000 here, but the value's text is cut from the original.
  EXPECT_EQ(*read->Find("created")->AsNumberText(), "1e400");
  EXPECT_EQ(read->Find("created")->AsInt64(), std::nullopt);
  EXPECT_EQ(read->Find("n")->Raw(), "[-2.5E+999]");
  EXPECT_EQ(*read->Find("n")->Elements()[0].AsNumberText(), "-2.5E+999");
  // The closing brace lies past the widened \xFF, so its place must be mapped back to the original
  // to match.
  EXPECT_EQ(read->Raw(), text);

  // Each value of a text that holds several may be one.
  Decoder values("1e400 []1e400-1e400");
  std::vector<std::string> raw;
  for (Result<Value> value = values.Next(); value; value = values.Next()) {
    raw.emplace_back(value->Raw());
    // Ends the test should Next stop advancing; four values are expected, so a fifth is already
    // wrong.
    ASSERT_LT(raw.size(), 5u);
  }
  EXPECT_THAT(raw, ElementsAre("1e400", "[]", "1e400", "-1e400"));
  EXPECT_TRUE(Is(values.Next().error(), ErrorCode::kEndOfInput));
}

TEST(ReaderTest, DecoderTellsASecondValueFromOtherTrailingData) {
  // A number ends where the grammar ends it, not where the next character
  // could only continue it.
  Decoder values(" {\"a\": [1]} \"s\"7 [] 01-2e+3-0.5\n");
  std::vector<std::string> raw;
  for (Result<Value> value = values.Next(); value; value = values.Next()) {
    raw.emplace_back(value->Raw());
    ASSERT_LT(raw.size(), 9u);
  }
  // A leading 0 is a whole number by the grammar, so 01 gives 0 and 1; the minus after the digits
  // of -2e+3 starts the next number.
  EXPECT_THAT(raw, ElementsAre(R"({"a": [1]})", R"("s")", "7", "[]", "0", "1", "-2e+3", "-0.5"));
  EXPECT_TRUE(Is(values.Next().error(), ErrorCode::kEndOfInput));

  Decoder trailer("{} ]");
  EXPECT_THAT(trailer.Next(), IsOk());
  // Counted from the start of the whole text, not from where the second value was looked for.
  EXPECT_THAT(trailer.Next(), ErrorIs(R"(invalid character "]" at offset 3)"));
  EXPECT_THAT(trailer.Next(), ErrorIs(R"(invalid character "]" at offset 3)"));

  Decoder empty(" \t");
  // White space alone is the end of the input here, while Read calls it an unexpected end.
  EXPECT_TRUE(Is(empty.Next().error(), ErrorCode::kEndOfInput));
}

}  // namespace
}  // namespace vorlan::json
