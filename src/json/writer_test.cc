/*
 * Compares the writer's output byte for byte, for values built in the test and for values read
 * from text. The cases cover layout, the order of members, escapes, the spelling of numbers and
 * the exact edge of the size limit.
 */
#include "json/writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/reader.h"
#include "tests/support/matchers.h"

namespace vorlan::json {
namespace {

using ::vorlan::testing::IsOk;

// Mixes Object and Map on purpose: the Object's names stay in the order given though "interface"
// sorts before "name", while the Map is given "size" first and must come out with "ok" first. The
// empty object, empty array and null cover the values that stay on one line.
Value Sample() {
  return Value::Object({
      {"name", Value::String("vorlan")},
      {"interface", Value::Object({{"displayName", Value::String("Mirror")}})},
      {"plugins",
       Value::Array({Value::Map({{"size", Value::Integer(-3)}, {"ok", Value::Boolean(false)}}),
                     Value::Object({}), Value::Array({}), Value()})},
  });
}

TEST(WriterTest, CompactAndIndentedLayouts) {
  EXPECT_EQ(Write(Sample(), Layout::kCompact),
            R"({"name":"vorlan","interface":{"displayName":"Mirror"},)"
            R"("plugins":[{"ok":false,"size":-3},{},[],null]})");
  EXPECT_EQ(Write(Sample(), Layout::kIndented),
            "{\n"
            "  \"name\": \"vorlan\",\n"
            "  \"interface\": {\n"
            "    \"displayName\": \"Mirror\"\n"
            "  },\n"
            "  \"plugins\": [\n"
            "    {\n"
            "      \"ok\": false,\n"
            "      \"size\": -3\n"
            "    },\n"
            "    {},\n"
            "    [],\n"
            "    null\n"
            "  ]\n"
            "}");
  // A scalar at the top gets no line feed or indentation in either layout.
  EXPECT_EQ(Write(Value::String("x"), Layout::kIndented), R"("x")");
}

TEST(WriterTest, MapsAreSortedByBytesAndKeepTheLastOfAName) {
  // "Z" (0x5A) sorts before the lower-case letters and the two-byte name, starting with 0xC3,
  // after them. "path" is given twice with other names between, so keeping the last takes more
  // than comparing neighbours in the input.
  const Value map = Value::Map({{"url", Value::String("u")},
                                {"source", Value::String("git-subdir")},
                                {"path", Value::String("p")},
                                {"Zed", Value::String("first")},
                                {"\xC3\xA9", Value::String("e")},
                                {"path", Value::String("last")}});
  EXPECT_EQ(Write(map, Layout::kCompact),
            "{\"Zed\":\"first\",\"path\":\"last\",\"source\":\"git-subdir\",\"url\":\"u\","
            "\"\xC3\xA9\":\"e\"}");
}

TEST(WriterTest, StringsAreEscapedAsGoEscapesThem) {
  // Some characters are here because they must stay as they are: 0x7F, the slash, U+200F and a
  // genuine U+FFFD.
  struct Case {
    std::string text;
    std::string written;
  } cases[] = {
      {"<a href=\"x\">&amp;</a>", R"("\u003ca href=\"x\"\u003e\u0026amp;\u003c/a\u003e")"},
      {"line\xE2\x80\xA8para\xE2\x80\xA9", R"("line\u2028para\u2029")"},
      {"a\u202Eb\u2067c\u200F", "\"a\\u202eb\\u2067c\u200F\""},
      {"\b\f\n\r\t\x01\x1f\x7f", "\"\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\""},
      {"back\\slash/", R"("back\\slash/")"},
      {"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xEF\xBF\xBD",
       "\"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xEF\xBF\xBD\""},
      // Each invalid byte on its own, a cut-off sequence included.
      {"a\xFF\xE2\x82z", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz\""},
  };
  for (const Case& c : cases) {
    // Names the text in a failure message, since all cases share the two expectations below.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Write(Value::String(c.text), Layout::kCompact), c.written);
    // Member names take the same path as string values, so the same escapes must appear in them.
    EXPECT_EQ(Write(Value::Object({{c.text, Value()}}), Layout::kCompact),
              "{" + c.written + ":null}");
  }
}

TEST(WriterTest, ReadValuesKeepTheirMeaningAndNumbersTheirText) {
  // Numbers beyond a double's range or precision, and in any valid
  // spelling, stay what the text said.
  Result<Value> read =
      Read(R"({ "b" : [1.50, -0, 1E+2, 1E2, 1e400, 12345678901234567890123, -1e-400,)"
           R"( 18446744073709551615], "a": "\u00e9\/<", "a": true })");
  // An assertion rather than an expectation, because the next line dereferences the result.
  ASSERT_THAT(read, IsOk());
  EXPECT_EQ(Write(*read, Layout::kCompact),
            "{\"b\":[1.50,-0,1E+2,1E2,1e400,12345678901234567890123,-1e-400,18446744073709551615],"
            "\"a\":\"\xC3\xA9/\\u003c\",\"a\":true}");
}

TEST(WriterTest, WriteAtMostStopsAtTheLimit) {
  Result<Value> nested = Read("[[[[[[[[[[0,0,0,0]]]]]]]]]]");
  ASSERT_THAT(nested, IsOk());
  // Each level of nesting adds an opening and a closing line with ever deeper indentation, so this
  // text is far longer than the one read.
  const std::string whole = Write(*nested, Layout::kIndented);
  EXPECT_EQ(WriteAtMost(*nested, Layout::kIndented, whole.size()), whole);
  EXPECT_EQ(WriteAtMost(*nested, Layout::kIndented, whole.size() - 1), std::nullopt);
  // The limit counts the quotes and is inclusive: "abc" is written in five bytes, so 4 refuses it
  // and 5 takes it.
  EXPECT_EQ(WriteAtMost(Value::String("abc"), Layout::kCompact, 4), std::nullopt);
  EXPECT_EQ(WriteAtMost(Value::String("abc"), Layout::kCompact, 5), "\"abc\"");
}

}  // namespace
}  // namespace vorlan::json
