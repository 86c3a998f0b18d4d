/*
 * Runs malformed strings through both repairers, RepairWhole on the complete text and LenientText
 * on pieces of several sizes, and holds them to one table of expected results. A second test takes
 * the offsets of a repaired text one by one and maps them back to the original.
 */
#include "json/lenient_text_internal.h"

#include <gtest/gtest.h>

namespace vorlan::json {
namespace {

constexpr std::string_view kFFFD = "\xEF\xBF\xBD";

// Sends the whole text as kMore, so a sequence held back at the last cut comes out only with the
// empty kLast call. A piece is copied at once, as its span lasts only until the next call.
std::string InChunks(std::string text, std::size_t step) {
  LenientText repair;
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += step) {
    const std::size_t size = std::min(step, text.size() - at);
    const std::span<char> piece = repair.Repair(std::span(text.data() + at, size), Chunk::kMore);
    out.append(piece.data(), piece.size());
  }
  const std::span<char> rest = repair.Repair({}, Chunk::kLast);
  return out.append(rest.data(), rest.size());
}

TEST(LenientTextTest, ChunksRepairAsTheWholeText) {
  struct Case {
    std::string text;
    std::string repaired;
  } cases[] = {
      {R"({"a": "plain"})", R"({"a": "plain"})"},
      {"\"\xFF\xC3\xBC\xE2\x82\"",
       "\"" + std::string(kFFFD) + "\xC3\xBC" + std::string(kFFFD) + std::string(kFFFD) + "\""},
      {R"("\ud800 \udc00 \ud83d\ude00 \ud800\u0041")",
       R"("\ufffd \ufffd \ud83d\ude00 \ufffd\u0041")"},
      // An escaped backslash does not start an escape.
      {R"("\\ud800 \"")", R"("\\ud800 \"")"},
      // Cut off at the very end: left for the parser to refuse.
      {R"("\ud8)", R"("\ud8)"},
      {"\"\\", "\"\\"},
      {"\"\xE2\x82", "\"" + std::string(kFFFD) + std::string(kFFFD)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<RepairedText> whole = RepairWhole(c.text);
    // No result means the text was fine as given, so the input itself is compared.
    EXPECT_EQ(whole ? whole->Text : c.text, c.repaired);
    // Step 1 cuts inside each escape and multibyte character; 100 is longer than the texts here,
    // which then arrive in one piece.
    for (std::size_t step : {1, 2, 3, 5, 7, 100}) {
      SCOPED_TRACE(step);
      EXPECT_EQ(InChunks(c.text, step), c.repaired);
    }
  }
}

TEST(LenientTextTest, OffsetsLeadBackToTheOriginal) {
  // "a" FF "b" FE FD "c": each invalid byte grows into three.
  const std::optional<RepairedText> repaired = RepairWhole(
      "a\xFF"
      "b\xFE\xFD"
      "c");
  ASSERT_TRUE(repaired.has_value());
  ASSERT_EQ(repaired->Text,
            "a" + std::string(kFFFD) + "b" + std::string(kFFFD) + std::string(kFFFD) + "c");
  // One entry per offset, the end included: 12 bytes of Text make 13 entries. Offsets 1 to 3, the
  // first U+FFFD, lead to the FF at 1, and 12 leads to 6, the original size.
  const std::size_t original[] = {0, 1, 1, 1, 2, 3, 3, 3, 4, 4, 4, 5, 6};
  for (std::size_t at = 0; at <= repaired->Text.size(); ++at) {
    EXPECT_EQ(repaired->OriginalOffset(at), original[at]) << at;
  }
  EXPECT_FALSE(RepairWhole(R"({"plain": [1, true]})").has_value());
}

}  // namespace
}  // namespace vorlan::json
