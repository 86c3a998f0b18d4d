#include "ui/option_selector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/matchers.h"

namespace vorlan::ui {
namespace {

using ::vorlan::testing::ErrorIs;
using ::vorlan::testing::HasValue;
using Indexes = std::vector<std::size_t>;

const std::string kSingleHint = "↑/↓ 移动，Enter 确认，Ctrl-C 取消";
const std::string kMultiHint = "↑/↓ 移动，空格选择，Enter 确认，Ctrl-C 取消";

std::string Line(std::string_view text) { return "\x1b[2K\r" + std::string(text) + "\n"; }

TEST(ReadSelectionKeyTest, KeysAndEscapeSequences) {
  struct Case {
    std::string bytes;
    SelectionKey key;
  };
  const Case cases[] = {
      {"\r", SelectionKey::kConfirm},  {"\n", SelectionKey::kConfirm},
      {"\x03", SelectionKey::kCancel}, {" ", SelectionKey::kToggle},
      {"j", SelectionKey::kDown},      {"J", SelectionKey::kDown},
      {"k", SelectionKey::kUp},        {"K", SelectionKey::kUp},
      {"\x1b[A", SelectionKey::kUp},   {"\x1bOA", SelectionKey::kUp},
      {"\x1b[B", SelectionKey::kDown}, {"\x1bOB", SelectionKey::kDown},
      {"\x1b[C", SelectionKey::kNone}, {"\x1bq", SelectionKey::kCancel},
      {"x", SelectionKey::kNone},
  };
  for (const Case& c : cases) {
    // Exactly the key's bytes are consumed; the next key is still there.
    StringReader source(c.bytes + "Z");
    BufferedReader reader(source);
    EXPECT_THAT(readSelectionKey(reader), HasValue(c.key)) << ::testing::PrintToString(c.bytes);
    EXPECT_THAT(reader.ReadByte(), HasValue('Z')) << ::testing::PrintToString(c.bytes);
  }
  // An escape cut short by the end of input cancels without an error.
  for (const std::string bytes : {"\x1b", "\x1b[", "\x1bO"}) {
    StringReader source(bytes);
    BufferedReader reader(source);
    EXPECT_THAT(readSelectionKey(reader), HasValue(SelectionKey::kCancel))
        << ::testing::PrintToString(bytes);
  }
  StringReader empty("");
  BufferedReader reader(empty);
  EXPECT_THAT(readSelectionKey(reader), ErrorIs("EOF"));
}

TEST(DrawInteractiveOptionsTest, ExactBytes) {
  StringWriter out;
  ASSERT_TRUE(drawInteractiveOptions(out, "Pick", {"a", "b"}, 1, {false, false},
                                     SelectionMode::kSingle, Drawing::kFirst));
  EXPECT_EQ(out.str(), Line("Pick") + Line(kSingleHint) + Line("  a") + Line("> b"));

  out.clear();
  ASSERT_TRUE(drawInteractiveOptions(out, "Pick", {"a", "b", "c"}, 0, {true, false, true},
                                     SelectionMode::kMulti, Drawing::kRedraw));
  EXPECT_EQ(out.str(), "\x1b[5A" + Line("Pick") + Line(kMultiHint) + Line("> [x] a") +
                           Line("  [ ] b") + Line("  [x] c"));
}

class FailingWriter final : public Writer {
 public:
  Status Write(std::string_view) override {
    ++calls;
    return Error("write /dev/stdout: broken pipe");
  }
  int calls = 0;
};

TEST(DrawInteractiveOptionsTest, StopsAtTheFirstWriteError) {
  FailingWriter out;
  EXPECT_THAT(drawInteractiveOptions(out, "Pick", {"a"}, 0, {false}, SelectionMode::kSingle,
                                     Drawing::kFirst),
              ErrorIs("write /dev/stdout: broken pipe"));
  EXPECT_EQ(out.calls, 1);
  StringReader keys("\r");
  EXPECT_THAT(runInteractiveOptions(keys, &out, "Pick", {"a"}, SelectionMode::kSingle),
              ErrorIs("write /dev/stdout: broken pipe"));
}

TEST(RunInteractiveOptionsTest, KeyLoop) {
  const std::vector<std::string> options = {"a", "b", "c"};
  struct Case {
    std::string keys;
    SelectionMode mode;
    Indexes want;
  };
  const Case cases[] = {
      {"\r", SelectionMode::kSingle, {0}},
      {"k\r", SelectionMode::kSingle, {2}},    // up wraps to the last option
      {"jjj\r", SelectionMode::kSingle, {0}},  // down wraps to the first
      {"\x1b[B\r", SelectionMode::kSingle, {1}},
      {"\x1bOA\x1bOA\n", SelectionMode::kSingle, {1}},
      {"x\x1b[C j\r", SelectionMode::kSingle, {1}},  // ignored keys change nothing
      {"jj k \r", SelectionMode::kMulti, {1, 2}},    // ticks 2, then 1: ascending order
      {"\r", SelectionMode::kMulti, {}},
      {"  \r", SelectionMode::kMulti, {}},  // ticked and unticked again
  };
  for (const Case& c : cases) {
    StringReader keys(c.keys);
    EXPECT_THAT(runInteractiveOptions(keys, nullptr, "Pick", options, c.mode), HasValue(c.want))
        << ::testing::PrintToString(c.keys)
        << (c.mode == SelectionMode::kMulti ? " multi" : " single");
  }

  const std::pair<std::string, std::string> failures[] = {
      {"j\x03", "selection canceled"},
      {"\x1bq", "selection canceled"},
      {"\x1b", "selection canceled"},
      {"", "EOF"},
      {"jj", "EOF"},
  };
  for (const auto& [bytes, error] : failures) {
    StringReader keys(bytes);
    EXPECT_THAT(runInteractiveOptions(keys, nullptr, "Pick", options, SelectionMode::kSingle),
                ErrorIs(error))
        << ::testing::PrintToString(bytes);
  }
}

TEST(RunInteractiveOptionsTest, RedrawsOnlyAfterAMove) {
  const std::string first = Line("Pick") + Line(kSingleHint) + Line("> a") + Line("  b");
  StringReader ignored(" \x1b[Cx\r");
  StringWriter out;
  EXPECT_THAT(runInteractiveOptions(ignored, &out, "Pick", {"a", "b"}, SelectionMode::kSingle),
              HasValue(Indexes{0}));
  EXPECT_EQ(out.str(), first);

  StringReader moved("j\r");
  out.clear();
  EXPECT_THAT(runInteractiveOptions(moved, &out, "Pick", {"a", "b"}, SelectionMode::kSingle),
              HasValue(Indexes{1}));
  EXPECT_EQ(out.str(),
            first + "\x1b[4A" + Line("Pick") + Line(kSingleHint) + Line("  a") + Line("> b"));

  StringReader ticked(" \r");
  out.clear();
  EXPECT_THAT(runInteractiveOptions(ticked, &out, "Pick", {"a"}, SelectionMode::kMulti),
              HasValue(Indexes{0}));
  EXPECT_EQ(out.str(), Line("Pick") + Line(kMultiHint) + Line("> [ ] a") + "\x1b[3A" +
                           Line("Pick") + Line(kMultiHint) + Line("> [x] a"));
}

TEST(RunInteractiveOptionsTest, NoOptionsDrawsNothing) {
  StringReader keys("\r");
  StringWriter out;
  EXPECT_THAT(runInteractiveOptions(keys, &out, "Pick", {}, SelectionMode::kSingle),
              ErrorIs("no options available"));
  EXPECT_EQ(out.str(), "");
}

TEST(RunInteractiveOptionsTest, LeavesTypedAheadBytesInASharedReader) {
  StringReader source("j\rnext answer\n");
  BufferedReader shared(source);
  EXPECT_THAT(runInteractiveOptions(shared, nullptr, "Pick", {"a", "b"}, SelectionMode::kSingle),
              HasValue(Indexes{1}));
  EXPECT_EQ(shared.ReadLine().first, "next answer\n");
}

}  // namespace
}  // namespace vorlan::ui
