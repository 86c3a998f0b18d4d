#include "catalog/catalog_response_internal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/matchers.h"

namespace vorlan::catalog {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::vorlan::test_support::ErrorIs;
using ::vorlan::test_support::IsOk;

// Some bodies below are padded to an exact length computed from this value, so they follow it when
// it changes.
constexpr std::size_t kLimit = 1000;

// Blank identifiers are still missing from the results with this filter, because the decoder drops
// them before asking it.
bool KeepAll(std::string_view) { return true; }

// Hands out the text a few bytes at a time, so that UTF-8 sequences and
// tokens are cut at every possible place; optionally fails at the end.
class TrickleReader final : public Reader {
 public:
  // `step` must be at least 1: with 0 every read would return no bytes without reaching the end,
  // and the decoder would keep asking for ever.
  TrickleReader(std::string text, std::size_t step, std::optional<Error> failure = std::nullopt)
      : text_(std::move(text)), step_(step), failure_(std::move(failure)) {}
  Result<std::size_t> Read(std::span<char> buffer) override {
    // The failure takes the place of the end of input, so it shows up only after all the text has
    // been handed out, and again on each later read.
    if (position_ == text_.size()) return failure_ ? *failure_ : EndOfInput();
    const std::size_t count = std::min({buffer.size(), step_, text_.size() - position_});
    text_.copy(buffer.data(), count, position_);
    position_ += count;
    return count;
  }

 private:
  std::string text_;
  std::size_t step_;
  std::size_t position_ = 0;
  std::optional<Error> failure_;
};

Result<CatalogResponse> Decode(std::string text, std::size_t step = 7) {
  TrickleReader reader(std::move(text), step);
  return ReadCatalogResponse(reader, kLimit, KeepAll);
}

// Of the 13 rows four yield an identifier. A number, null, an array or a blank string counts as a
// row and gives none. Within one object the last string id wins, a null leaves the earlier one
// standing, and an id of another type spoils the row. The id inside "meta" lies one level too deep
// to be seen.
TEST(CatalogResponseTest, RowsAreStringsOrObjectsWithAStringID) {
  Result<CatalogResponse> decoded = Decode(
      R"({"data": ["gpt-6", {"id": " gpt-6.1-codex ", "owned_by": "x"}, {"id": 5}, 7, null,
                  [], {"name": "no id"}, {"id": null}, "", {"ID": "upper", "iD": "last"},
                  {"id": "kept", "id": null}, {"id": "spoiled", "Id": true},
                  {"meta": {"id": "nested"}}]})");
  ASSERT_THAT(decoded, IsOk());
  EXPECT_EQ(decoded->Data.Count, 13u);
  EXPECT_THAT(decoded->Data.IDs, ElementsAre("gpt-6", "gpt-6.1-codex", "last", "kept"));
  EXPECT_EQ(decoded->Models.Count, 0u);
}

// A repeated member replaces the earlier rows instead of adding to them, and a later null clears
// them. Escapes in a name are resolved before it is matched, and a "data" nested in another member
// is ignored. A bare null body decodes as an empty response.
TEST(CatalogResponseTest, MembersMatchIgnoringCaseAndNullIsAbsent) {
  struct Case {
    const char* body;
    std::vector<std::string> data;
    std::vector<std::string> models;
  } cases[] = {
      {R"({"DATA": ["a"], "Models": ["b"]})", {"a"}, {"b"}},
      {"{\"model\xC5\xBF\": [\"long s\"]}", {}, {"long s"}},
      {R"({"data": ["first"], "data": ["second"]})", {"second"}, {}},
      {R"({"data": ["gone"], "data": null, "models": null})", {}, {}},
      {R"({"d\u0061ta": ["escaped"], "other": {"data": ["inner"]}})", {"escaped"}, {}},
      {"null", {}, {}},
      {" {} \n", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Result<CatalogResponse> decoded = Decode(c.body);
    ASSERT_THAT(decoded, IsOk());
    EXPECT_EQ(decoded->Data.IDs, c.data);
    EXPECT_EQ(decoded->Models.IDs, c.models);
  }
}

TEST(CatalogResponseTest, InvalidTextIsReplacedNotRefused) {
  // Lone bytes and unpaired surrogates become U+FFFD; reads cut the text
  // at every place, also inside "ü" and inside escapes.
  const std::string body =
      "{\"description\": \"\xFF \\ud800\", \"data\": [\"gpt-\xC3\xBC\", \"a\xE2\x82\", "
      "\"b\\udc00c\", \"d\\ud800\\u0041\", \"\\ud83d\\ude00\", \"\\\\ud800\", \"\\\"\\\\\"]}";
  // A step of 1 separates every pair of neighbouring bytes; 1000 exceeds the length of the body
  // and delivers it in one read, as the uncut reference.
  for (std::size_t step : {1, 2, 3, 5, 1000}) {
    SCOPED_TRACE(step);
    Result<CatalogResponse> decoded = Decode(body, step);
    ASSERT_THAT(decoded, IsOk());
    EXPECT_THAT(decoded->Data.IDs, ElementsAre("gpt-\xC3\xBC", "a\xEF\xBF\xBD\xEF\xBF\xBD",
                                               "b\xEF\xBF\xBD"
                                               "c",
                                               "d\xEF\xBF\xBD"
                                               "A",
                                               "\xF0\x9F\x98\x80", "\\ud800", "\"\\"));
  }
}

TEST(CatalogResponseTest, NumbersNobodyReadsAreSkippedUnconverted) {
  // These numbers lie far outside the range of a double, so a parser that converted them would
  // fail or overflow on values that are never used.
  const std::string body = R"({"created":1e309,"data":["gpt-6", 1e400, {"id": -2.5E+999}, )"
                           R"({"id": "gpt-6.1", "created": )" +
                           std::string(400, '9') + "}]}";
  for (std::size_t step : {1, 3, 1000}) {
    SCOPED_TRACE(step);
    Result<CatalogResponse> decoded = Decode(body, step);
    ASSERT_THAT(decoded, IsOk());
    // The bare number and the object with a numeric id still count as rows, though neither yields
    // an identifier.
    EXPECT_EQ(decoded->Data.Count, 4u);
    EXPECT_THAT(decoded->Data.IDs, ElementsAre("gpt-6", "gpt-6.1"));
  }
  // A number where rows belong is the wrong type, not invalid JSON.
  EXPECT_THAT(Decode(R"({"data": 1e400})"),
              ErrorIs(R"(model catalog member "data" is not an array)"));
}

// Shape errors are only noted while parsing goes on, and are reported once the whole text has
// proved to be valid JSON. The expected texts include the parser's own wording and columns: in the
// first syntax case the stray brace is the 14th character.
TEST(CatalogResponseTest, ShapeAndSyntaxErrors) {
  struct Case {
    std::string body;
    std::string error;
  } cases[] = {
      {R"(["gpt-6"])", "model catalog response is not a JSON object"},
      {R"("gpt-6")", "model catalog response is not a JSON object"},
      {R"({"Data": {"id": "gpt-6"}})", "model catalog member \"data\" is not an array"},
      {R"({"models": "gpt-6"})", "model catalog member \"models\" is not an array"},
      {R"({"data": []} {})",
       "model catalog response is not valid JSON: parse error at line 1, column 14: syntax "
       "error while parsing value - unexpected '{'; expected end of input"},
      {R"({"data": [)",
       "model catalog response is not valid JSON: parse error at line 1, column 11: syntax "
       "error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
      {"",
       "model catalog response is not valid JSON: parse error at line 1, column 1: syntax "
       "error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
      // Text cut off inside an escape.
      {R"({"data": ["\u12)",
       "model catalog response is not valid JSON: parse error at line 1, column 16: syntax "
       "error while parsing value - invalid string: '\\u' must be followed by 4 hex digits; "
       "last read: '\"\\u12'"},
      {R"({"data": ["\)",
       "model catalog response is not valid JSON: parse error at line 1, column 13: syntax "
       "error while parsing value - invalid string: forbidden character after backslash; "
       "last read: '\"\\'"},
      // The syntax error wins over the shape error before it.
      {R"({"data": 5, "x": tru})",
       "model catalog response is not valid JSON: parse error at line 1, column 21: syntax "
       "error while parsing value - invalid literal; last read: '\"x\": tru}'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_THAT(Decode(c.body), ErrorIs(c.error));
  }
}

TEST(CatalogResponseTest, NestingDepthIsBounded) {
  // The outer object is one level itself, so depth - 1 arrays bring the total to `depth`.
  const auto nested = [](std::size_t depth) {
    return "{\"x\": " + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  TrickleReader fits(nested(10000), 4096);
  // The text is about 20,000 bytes long, so kLimit would stop it before the depth mattered.
  EXPECT_THAT(ReadCatalogResponse(fits, 1 << 20, KeepAll), IsOk());
  TrickleReader too_deep(nested(10001), 4096);
  EXPECT_THAT(ReadCatalogResponse(too_deep, 1 << 20, KeepAll),
              ErrorIs("model catalog response is not valid JSON: exceeded max depth"));
}

TEST(CatalogResponseTest, ReadErrorsAndTheLimitComeBeforeDecoding) {
  // The JSON text is 19 characters long and the blanks fill it up to exactly kLimit, which must
  // still be accepted.
  const std::string fits = R"({"data": ["gpt-6"]})" + std::string(kLimit - 19, ' ');
  ASSERT_EQ(fits.size(), kLimit);
  TrickleReader exact(fits, 64);
  Result<CatalogResponse> decoded = ReadCatalogResponse(exact, kLimit, KeepAll);
  ASSERT_THAT(decoded, IsOk());
  EXPECT_THAT(decoded->Data.IDs, ElementsAre("gpt-6"));

  // One blank more makes 1001 bytes. The decoder reads up to limit + 1 bytes precisely to tell
  // this body from one that just fits.
  TrickleReader over(fits + " ", 64);
  EXPECT_THAT(ReadCatalogResponse(over, kLimit, KeepAll),
              ErrorIs("model catalog response exceeds size limit"));
  // Parsing fails near the start, but the rest of the body is still read, and that is how the
  // excess length is found and reported first.
  TrickleReader broken_and_over("{oops" + std::string(kLimit, ' '), 64);
  EXPECT_THAT(ReadCatalogResponse(broken_and_over, kLimit, KeepAll),
              ErrorIs("model catalog response exceeds size limit"));
  // The limit falls inside an escape.
  TrickleReader cut_escape(R"({"data": [")" + std::string(kLimit - 12, 'a') + R"(\u00e9"]})", 64);
  // The 11 characters up to the opening quote and 988 letters make 999 bytes, so the backslash is
  // byte 1000 and the "u" byte 1001, the last one read. The parser sees a broken escape, yet the
  // size error must win.
  EXPECT_THAT(ReadCatalogResponse(cut_escape, kLimit, KeepAll),
              ErrorIs("model catalog response exceeds size limit"));
  // The syntax error comes before the failure, which is met only because the remaining input is
  // drained after parsing stops.
  TrickleReader broken_then_failing("{oops", 64, Error("connection reset"));
  EXPECT_THAT(ReadCatalogResponse(broken_then_failing, kLimit, KeepAll),
              ErrorIs("connection reset"));
  // Complete JSON does not hide a failed read: the body may have been cut short, so the answer is
  // refused.
  TrickleReader complete_then_failing(R"({"data": []})", 64, Error("connection reset"));
  EXPECT_THAT(ReadCatalogResponse(complete_then_failing, kLimit, KeepAll),
              ErrorIs("connection reset"));
}

TEST(CatalogResponseTest, OnlyKeptIdentifiersAreHeld) {
  TrickleReader reader(R"({"data": ["gpt-6", "other", {"id": "gpt-6.1"}]})", 5);
  Result<CatalogResponse> decoded = ReadCatalogResponse(
      reader, kLimit, [](std::string_view id) { return id.starts_with("gpt"); });
  ASSERT_THAT(decoded, IsOk());
  // Count includes the row the filter turned down, so a caller can tell an empty catalog from one
  // with nothing worth keeping.
  EXPECT_EQ(decoded->Data.Count, 3u);
  EXPECT_THAT(decoded->Data.IDs, ElementsAre("gpt-6", "gpt-6.1"));
  EXPECT_THAT(decoded->Models.IDs, IsEmpty());
}

}  // namespace
}  // namespace vorlan::catalog
