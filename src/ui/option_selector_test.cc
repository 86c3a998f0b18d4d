/*
 * Checks the menu from its parts up to the whole key loop: decoding keys, the exact bytes of a
 * drawing, the choice of the visible window, then complete runs. Input comes from strings or from
 * a reader that injects resumes, and output is collected in a string, so no terminal is needed.
 * Most drawing checks compare whole outputs built with Line, which makes every cursor movement and
 * every extra or absent redraw show up as a difference.
 */
#include "ui/option_selector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/matchers.h"

namespace vorlan::ui {
namespace {

using ::vorlan::test_support::ErrorIs;
using ::vorlan::test_support::HasValue;
using Indexes = std::vector<std::size_t>;

// Spelled out again instead of shared with the selector, whose constants are local to its own
// file; a change of wording there has to be repeated here.
const std::string kSingleHint = "↑/↓ 移动，Enter 确认，Ctrl-C 取消";
const std::string kMultiHint = "↑/↓ 移动，空格选择，Enter 确认，Ctrl-C 取消";

// One menu line as the selector writes it: erase the row, return to its start, the text, a line
// feed.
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
      {"x", SelectionKey::kNone},      {"\x1a", SelectionKey::kSuspend},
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
  // In single mode there are no tick boxes, and the options are set off only by the cursor column
  // and a space.
  EXPECT_EQ(out.str(), Line("Pick") + Line(kSingleHint) + Line("  a") + Line("> b"));

  out.clear();
  ASSERT_TRUE(drawInteractiveOptions(out, "Pick", {"a", "b", "c"}, 0, {true, false, true},
                                     SelectionMode::kMulti, Drawing::kRedraw));
  // Three options, the title and the hint make 5 lines to move up. The cursor mark and the tick
  // are independent: the first option has both, the third only the tick.
  EXPECT_EQ(out.str(), "\x1b[5A" + Line("Pick") + Line(kMultiHint) + Line("> [x] a") +
                           Line("  [ ] b") + Line("  [x] c"));
}

class FailingWriter final : public Writer {
 public:
  Status Write(std::string_view) override {
    ++calls;
    return Error("write /dev/stdout: broken pipe");
  }
  // Counts attempts, so that a test can tell whether drawing went on after a failure.
  int calls = 0;
};

TEST(DrawInteractiveOptionsTest, StopsAtTheFirstWriteError) {
  FailingWriter out;
  EXPECT_THAT(drawInteractiveOptions(out, "Pick", {"a"}, 0, {false}, SelectionMode::kSingle,
                                     Drawing::kFirst),
              ErrorIs("write /dev/stdout: broken pipe"));
  // The title's write failed, so neither the hint nor the option was tried.
  EXPECT_EQ(out.calls, 1);
  // In the loop the first drawing fails before a key is read, so the waiting Enter cannot turn
  // this into a successful choice.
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
  // The cursor starts at 0. Two ups among 3 options go from 0 to 2 to 1, in either form of the
  // arrow sequence. In the multi case with two ticks, the cursor goes to 2, ticks, goes up to 1
  // and ticks again; the result is gathered by index, not in the order of ticking.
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
    // The null writer stands for no screen at all: the loop must give the same choice without one.
    EXPECT_THAT(runInteractiveOptions(keys, nullptr, "Pick", options, c.mode), HasValue(c.want))
        << ::testing::PrintToString(c.keys)
        << (c.mode == SelectionMode::kMulti ? " multi" : " single");
  }

  // The lone escape ends as a cancel although its input runs out, because its first byte was read.
  // Input that ends between keys, with or without earlier moves, passes the reader's error on and
  // chooses nothing.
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
  // Space, the right arrow and an unknown letter change nothing in single mode, so the output must
  // stay at the first drawing.
  StringReader ignored(" \x1b[Cx\r");
  StringWriter out;
  EXPECT_THAT(runInteractiveOptions(ignored, &out, "Pick", {"a", "b"}, SelectionMode::kSingle),
              HasValue(Indexes{0}));
  EXPECT_EQ(out.str(), first);

  StringReader moved("j\r");
  out.clear();
  EXPECT_THAT(runInteractiveOptions(moved, &out, "Pick", {"a", "b"}, SelectionMode::kSingle),
              HasValue(Indexes{1}));
  // Two options, the title and the hint give the 4 lines moved up before the second drawing. Enter
  // itself draws nothing more.
  EXPECT_EQ(out.str(),
            first + "\x1b[4A" + Line("Pick") + Line(kSingleHint) + Line("  a") + Line("> b"));

  // Despite the test's name a tick counts as a change too: the cursor stays put, but the box has
  // to be drawn again, 3 lines up for a single option.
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
  // The check for options comes before the first write, so not even the title appears.
  EXPECT_EQ(out.str(), "");
}

TEST(FitMenuTest, WindowKeepsTheCursorInView) {
  using Size = os::TerminalSize;
  struct Case {
    std::optional<Size> size;
    std::size_t count, cursor, first;
    MenuFrame want;
  };
  // Taken from a default frame, so the expectation follows whatever value there means no limit.
  constexpr std::size_t kAll = MenuFrame{}.Shown;
  // Each row gives size, option count, cursor and previous start, then the expected start, number
  // shown and columns. Of 24 rows 3 are taken by other lines, so 21 options fit whole and 22 need
  // a window of 21. On 8 rows 5 options show; a start of 7 would leave two of those places empty,
  // so it drops to 5.
  const Case cases[] = {
      {std::nullopt, 50, 7, 0, {0, kAll, 0}},
      {Size{24, 80}, 21, 20, 0, {0, kAll, 80}},  // the line below the menu is the last row
      {Size{24, 80}, 22, 0, 0, {0, 21, 80}},
      {Size{6, 20}, 10, 2, 0, {0, 3, 20}},
      {Size{6, 20}, 10, 3, 0, {1, 3, 20}},  // one step down scrolls by one
      {Size{6, 20}, 10, 9, 0, {7, 3, 20}},  // up from the first wraps to the end
      {Size{6, 20}, 10, 0, 7, {0, 3, 20}},  // down from the last wraps to the start
      {Size{6, 20}, 10, 5, 4, {4, 3, 20}},  // a move within the window does not scroll
      {Size{8, 20}, 10, 9, 7, {5, 5, 20}},  // a taller screen after a resume
      {Size{2, 20}, 10, 4, 0, {4, 1, 20}},  // at least the cursor's option
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitMenu(c.size, c.count, c.cursor, c.first), c.want)
        << (c.size ? std::to_string(c.size->Rows) : "no size") << " rows, " << c.count
        << " options, cursor " << c.cursor << ", first " << c.first;
  }
}

// A menu that fits is drawn exactly as without a known size.
TEST(RunInteractiveOptionsTest, AFittingMenuIsDrawnAsEver) {
  // The second option is made of wide characters, so that cutting by columns is exercised rather
  // than cutting by bytes.
  const std::vector<std::string> options = {"alpha", "移动移动移动"};
  for (const SelectionMode mode : {SelectionMode::kSingle, SelectionMode::kMulti}) {
    // The space ticks the second option in multi mode and is ignored in single mode, so the two
    // modes go through different numbers of redraws.
    StringReader plain_keys("j \r");
    StringWriter plain;
    ASSERT_TRUE(runInteractiveOptions(plain_keys, &plain, "Pick", options, mode));
    StringReader sized_keys("j \r");
    StringWriter sized;
    // The widest line, the multi hint, takes exactly 43 columns.
    ASSERT_TRUE(runInteractiveOptions(sized_keys, &sized, "Pick", options, mode, [] {
      // Five rows are just enough for two options and the 3 other lines. One row less would bring
      // in a window and change the output.
      return os::TerminalSize{5, 43};
    }));
    EXPECT_EQ(sized.str(), plain.str());
  }
}

TEST(RunInteractiveOptionsTest, ATallMenuShowsAWindowAndRedrawsWithinIt) {
  const std::vector<std::string> options = {"a", "b", "c", "d", "e"};
  // Six rows leave room for 3 of the 5 options, so each redraw moves up 5 lines: those 3, the
  // title and the hint.
  const MeasureScreen six_rows = [] { return os::TerminalSize{6, 80}; };
  const auto menu = [](std::string_view a, std::string_view b, std::string_view c) {
    return Line("Pick") + Line(kSingleHint) + Line(a) + Line(b) + Line(c);
  };
  StringReader down("jjj\r");
  StringWriter out;
  EXPECT_THAT(runInteractiveOptions(down, &out, "Pick", options, SelectionMode::kSingle, six_rows),
              HasValue(Indexes{3}));
  // The first two moves stay inside the window and only shift the mark. The third goes to index 3,
  // one past the window, which scrolls from 0 to 1.
  EXPECT_EQ(out.str(), menu("> a", "  b", "  c") + "\x1b[5A" + menu("  a", "> b", "  c") +
                           "\x1b[5A" + menu("  a", "  b", "> c") + "\x1b[5A" +
                           menu("  b", "  c", "> d"));

  StringReader up("k\r");
  out.clear();
  EXPECT_THAT(runInteractiveOptions(up, &out, "Pick", options, SelectionMode::kSingle, six_rows),
              HasValue(Indexes{4}));
  // Up from index 0 wraps to 4, and the window jumps to start at 2 so that the last option is on
  // its bottom line.
  EXPECT_EQ(out.str(), menu("> a", "  b", "  c") + "\x1b[5A" + menu("  c", "  d", "> e"));
}

TEST(RunInteractiveOptionsTest, AWideMenuIsCutToTheWidth) {
  StringReader keys(" \r");
  StringWriter out;
  EXPECT_THAT(runInteractiveOptions(keys, &out, "A title longer than twenty",
                                    {"gpt-5-codex-max-long", "b"}, SelectionMode::kMulti,
                                    [] {
                                      return os::TerminalSize{24, 20};
                                    }),
              HasValue(Indexes{0}));
  // Each cut line takes exactly 20 columns. In the hint the arrows, the slash and the space take 4
  // and the eight wide characters 16; in the option the mark and box take 6 and leave 14 for the
  // name.
  const std::string cut_menu = Line("A title longer than ") + Line("↑/↓ 移动，空格选择，") +
                               Line("> [x] gpt-5-codex-ma") + Line("  [ ] b");
  EXPECT_EQ(out.str(), Line("A title longer than ") + Line("↑/↓ 移动，空格选择，") +
                           Line("> [ ] gpt-5-codex-ma") + Line("  [ ] b") + "\x1b[4A" + cut_menu);
}

// Returns its chunks one read at a time; an empty chunk is a resume.
class ResumingReader final : public Reader {
 public:
  explicit ResumingReader(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
  Result<std::size_t> Read(std::span<char> buffer) override {
    if (next_ == chunks_.size()) return EndOfInput();
    // Handing out one chunk per call keeps a resume apart from the keys around it.
    const std::string& chunk = chunks_[next_++];
    if (chunk.empty()) return resumedError();
    chunk.copy(buffer.data(), std::min(buffer.size(), chunk.size()));
    return chunk.size();
  }

 private:
  std::vector<std::string> chunks_;
  std::size_t next_ = 0;
};

// After a stop and continue the menu is drawn afresh, for the screen's size
// of then, and keeps its state.
TEST(RunInteractiveOptionsTest, AResumeDrawsTheMenuAfresh) {
  // Moves to the second option and ticks it, is stopped and continued, then moves to the third and
  // confirms.
  ResumingReader keys({"j ", "", "j", "\r"});
  std::vector<os::TerminalSize> sizes = {{24, 80}, {5, 80}};
  std::size_t measured = 0;
  StringWriter out;
  // Further calls would repeat the last size instead of running off the list; the counter below
  // still shows them.
  EXPECT_THAT(runInteractiveOptions(keys, &out, "Pick", {"a", "b", "c"}, SelectionMode::kMulti,
                                    [&] { return sizes[std::min(measured++, sizes.size() - 1)]; }),
              HasValue(Indexes{1}));
  // One measurement at the start and one for the resume, none for ordinary keys. A size that
  // changed between two redraws could change the number of lines and spoil the move up.
  EXPECT_EQ(measured, 2u);
  const std::string header = Line("Pick") + Line(kMultiHint);
  // The drawing after the resume has no move up in front, since it starts below whatever is on the
  // screen. Its 5 rows leave 2 options, so the next redraw goes up 4 lines, and moving to index 2
  // scrolls the window to start at 1.
  EXPECT_EQ(out.str(),
            header + Line("> [ ] a") + Line("  [ ] b") + Line("  [ ] c") +                  // first
                "\x1b[5A" + header + Line("  [ ] a") + Line("> [ ] b") + Line("  [ ] c") +  // j
                "\x1b[5A" + header + Line("  [ ] a") + Line("> [x] b") + Line("  [ ] c") +  // space
                header + Line("  [ ] a") + Line("> [x] b") +              // resumed, 2 rows
                "\x1b[4A" + header + Line("  [x] b") + Line("> [ ] c"));  // j
}

// The loop must use the given buffer itself. With one of its own it could take the whole source in
// a single read, and the next prompt would find its answer gone.
TEST(RunInteractiveOptionsTest, LeavesTypedAheadBytesInASharedReader) {
  StringReader source("j\rnext answer\n");
  BufferedReader shared(source);
  EXPECT_THAT(runInteractiveOptions(shared, nullptr, "Pick", {"a", "b"}, SelectionMode::kSingle),
              HasValue(Indexes{1}));
  EXPECT_EQ(shared.ReadLine().first, "next answer\n");
}

}  // namespace
}  // namespace vorlan::ui
