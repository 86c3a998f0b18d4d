/*
 * Runs a table of texts through HasManagedBlock and RemoveManagedBlock with one fixed pair of
 * markers. Each row pairs the expected verdict with the expected text, so a rejected block must
 * also come back unchanged.
 */
#include "files/managed_block.h"

#include <string>

#include <gtest/gtest.h>

namespace vorlan::files {
namespace {

constexpr std::string_view kStart = "# >>> start >>>";
constexpr std::string_view kEnd = "# <<< end <<<";

struct BlockCase {
  const char* name;
  std::string content;
  bool has_block;
  std::string removed;  // what RemoveManagedBlock returns
};

// In "text around" the kept lines are a, two blanks and b, which join to "a\n\n\nb": blank lines
// on both sides of the block survive, and just the final line feed goes. Rows with `has_block`
// false repeat their input in `removed`, carriage returns included.
TEST(ManagedBlockTest, FindsAndRemovesOnlyWellFormedBlocks) {
  const std::string s(kStart);
  const std::string e(kEnd);
  const BlockCase cases[] = {
      {"empty", "", false, ""},
      {"no markers", "a\nb\n", false, "a\nb\n"},
      {"block alone", s + "\nx\n" + e + "\n", true, ""},
      {"text around", "a\n\n" + s + "\nx\n" + e + "\n\nb\n", true, "a\n\n\nb"},
      {"markers with surrounding blanks", "a\n  " + s + "\t\nx\n " + e + "\nb", true, "a\nb"},
      {"kept lines stay untrimmed", "  a  \n" + s + "\n" + e + "\n  b", true, "  a  \n  b"},
      {"crlf input", "a\r\n" + s + "\r\nx\r\n" + e + "\r\nb\r\n", true, "a\nb"},
      {"end before start", e + "\n" + s + "\n", false, e + "\n" + s + "\n"},
      {"start without end", "a\n" + s + "\nx\n", false, "a\n" + s + "\nx\n"},
      {"end without start", "a\n" + e + "\n", false, "a\n" + e + "\n"},
      {"two starts", s + "\n" + s + "\n" + e + "\n", false, s + "\n" + s + "\n" + e + "\n"},
      {"two blocks", s + "\n" + e + "\n" + s + "\n" + e, false, s + "\n" + e + "\n" + s + "\n" + e},
      {"unchanged keeps carriage returns", "a\r\n" + s + "\r\n", false, "a\r\n" + s + "\r\n"},
      {"marker case matters", "# >>> START >>>\n" + e, false, "# >>> START >>>\n" + e},
      {"marker inside a line is text", "x " + s + "\n" + e, false, "x " + s + "\n" + e},
  };
  for (const BlockCase& c : cases) {
    // Names the row in a failure, since all rows share the two checks below.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HasManagedBlock(c.content, kStart, kEnd), c.has_block);
    EXPECT_EQ(RemoveManagedBlock(c.content, kStart, kEnd), c.removed);
  }
}

}  // namespace
}  // namespace vorlan::files
