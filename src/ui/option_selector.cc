/*
 * Runs a menu as a loop: read a key, change the cursor or the ticks, refit the visible window,
 * draw over the last drawing. readSelectionKey turns bytes into keys, fitMenu picks the options to
 * show and drawInteractiveOptions writes the lines. Drawing in place relies on the terminal cursor
 * resting just below the menu and on an unchanged number of lines; the latter holds because the
 * screen is measured only at the start and after a resume.
 */
#include "ui/option_selector.h"

#include <algorithm>
#include <string_view>

#include "ui/display_width.h"

namespace vorlan::ui {
namespace {

constexpr char kEscape = 27;
constexpr std::string_view kEraseLine = "\x1b[2K\r";
constexpr std::string_view kMultiHint = "↑/↓ 移动，空格选择，Enter 确认，Ctrl-C 取消";
constexpr std::string_view kSingleHint = "↑/↓ 移动，Enter 确认，Ctrl-C 取消";

// After ESC: "[" or "O" and then the arrow's letter.
SelectionKey readEscapeSequence(BufferedReader& reader) {
  auto introducer = reader.ReadByte();
  if (!introducer || (*introducer != '[' && *introducer != 'O')) return SelectionKey::kCancel;
  auto final_byte = reader.ReadByte();
  if (!final_byte) return SelectionKey::kCancel;
  switch (*final_byte) {
    case 'A': return SelectionKey::kUp;
    case 'B': return SelectionKey::kDown;
    default: return SelectionKey::kNone;
  }
}

Status writeLine(Writer& out, std::string_view text, std::size_t columns) {
  // The erase in front clears what a longer line left on this row in the previous drawing.
  std::string line(kEraseLine);
  line.append(columns == 0 ? text : cutToWidth(text, columns)).push_back('\n');
  return out.Write(line);
}

// The title, the hint and the line the cursor is left on.
constexpr std::size_t kLinesBesideOptions = 3;

// Carries no data: its type alone marks the error, and being local to this file it can be attached
// and recognised only here.
struct Resumed {};

}  // namespace

MenuFrame fitMenu(std::optional<os::TerminalSize> size, std::size_t count, std::size_t cursor,
                  std::size_t first) {
  if (!size) return {};
  MenuFrame frame{.Columns = size->Columns};
  if (count + kLinesBesideOptions <= size->Rows) return frame;
  // At least the cursor's option, however small the screen.
  frame.Shown = std::max<std::size_t>(1, size->Rows - std::min(size->Rows, kLinesBesideOptions));
  // A window kept from a shorter screen could run past the end, so its start is pulled back: with
  // 10 options and 5 shown, 7 becomes 5. The two checks below then move it just enough for the
  // cursor: with 3 shown from 0, cursor 3 makes it 1.
  first = std::min(first, count - std::min(count, frame.Shown));
  if (cursor < first) first = cursor;
  if (cursor >= first + frame.Shown) first = cursor + 1 - frame.Shown;
  frame.First = first;
  return frame;
}

Error resumedError() { return Error::WithPayload(Resumed{}, "terminal resumed"); }

bool isResumed(const Error& error) { return As<Resumed>(error) != nullptr; }

Result<SelectionKey> readSelectionKey(BufferedReader& reader) {
  VORLAN_TRY_ASSIGN(const char byte, reader.ReadByte());
  switch (byte) {
    case '\r':
    case '\n': return SelectionKey::kConfirm;
    case 3: return SelectionKey::kCancel;
    case 26: return SelectionKey::kSuspend;  // Ctrl-Z, a byte in raw mode
    case ' ': return SelectionKey::kToggle;
    case 'j':
    case 'J': return SelectionKey::kDown;
    case 'k':
    case 'K': return SelectionKey::kUp;
    case kEscape: return readEscapeSequence(reader);
    default: return SelectionKey::kNone;
  }
}

Status drawInteractiveOptions(Writer& out, const std::string& label,
                              const std::vector<std::string>& options, std::size_t cursor,
                              const std::vector<bool>& selected, SelectionMode mode,
                              Drawing drawing, const MenuFrame& frame) {
  const bool multi = mode == SelectionMode::kMulti;
  const std::size_t first = std::min(frame.First, options.size());
  // Taking the minimum against what remains, rather than adding `Shown` first, keeps the sum from
  // overflowing with the default, largest `Shown`.
  const std::size_t end = first + std::min(frame.Shown, options.size() - first);
  if (drawing == Drawing::kRedraw) {
    // Up by the options drawn plus the title and the hint, so 3 options give 5. The line the
    // cursor rests on is not counted here, unlike in kLinesBesideOptions.
    VORLAN_TRY(out.Write("\x1b[" + std::to_string(end - first + 2) + "A"));
  }
  VORLAN_TRY(writeLine(out, label, frame.Columns));
  VORLAN_TRY(writeLine(out, multi ? kMultiHint : kSingleHint, frame.Columns));
  for (std::size_t i = first; i < end; ++i) {
    std::string line = i == cursor ? ">" : " ";
    if (multi) line += i < selected.size() && selected[i] ? " [x]" : " [ ]";
    line.append(" ").append(options[i]);
    VORLAN_TRY(writeLine(out, line, frame.Columns));
  }
  return Ok();
}

Result<std::vector<std::size_t>> runInteractiveOptions(
    Reader& in, Writer* out, const std::string& label, const std::vector<std::string>& options,
    SelectionMode mode, const MeasureScreen& measure, const SuspendProgram& suspend) {
  // The cursor arithmetic below takes remainders by the count, so it must not be zero.
  if (options.empty()) return Error("no options available");
  Writer& screen = OrDiscard(out);
  std::optional<BufferedReader> storage;
  BufferedReader& reader = asBufferedReader(in, storage);
  const std::size_t count = options.size();
  const auto measured = [&measure] {
    return measure ? measure() : std::optional<os::TerminalSize>();
  };
  std::optional<os::TerminalSize> size = measured();
  std::size_t cursor = 0;
  std::vector<bool> selected(count, false);
  MenuFrame frame = fitMenu(size, count, cursor);
  VORLAN_TRY(drawInteractiveOptions(screen, label, options, cursor, selected, mode, Drawing::kFirst,
                                    frame));
  while (true) {
    auto read = readSelectionKey(reader);
    // Only a resume is handled here; other errors leave through VORLAN_TRY_ASSIGN below. The
    // cursor and the ticks survive.
    if (!read && isResumed(read.error())) {
      // The size may have changed while the program was stopped.
      size = measured();
      frame = fitMenu(size, count, cursor, frame.First);
      VORLAN_TRY(drawInteractiveOptions(screen, label, options, cursor, selected, mode,
                                        Drawing::kFirst, frame));
      continue;
    }
    VORLAN_TRY_ASSIGN(const SelectionKey key, std::move(read));
    switch (key) {
      case SelectionKey::kNone: continue;
      // Adding `count - 1` instead of subtracting 1 keeps the unsigned value from wrapping below
      // zero: with 3 options, 0 becomes 2.
      case SelectionKey::kUp: cursor = (cursor + count - 1) % count; break;
      case SelectionKey::kDown: cursor = (cursor + 1) % count; break;
      case SelectionKey::kToggle:
        // `continue` skips the redraw, as nothing on the screen has changed.
        if (mode == SelectionMode::kSingle) continue;
        selected[cursor] = !selected[cursor];
        break;
      case SelectionKey::kConfirm: {
        if (mode == SelectionMode::kSingle) return std::vector<std::size_t>{cursor};
        std::vector<std::size_t> chosen;
        for (std::size_t i = 0; i < count; ++i) {
          if (selected[i]) chosen.push_back(i);
        }
        return chosen;
      }
      case SelectionKey::kCancel: return Error("selection canceled");
      case SelectionKey::kSuspend:
        // The continue wakes the next read, which draws the menu afresh.
        if (suspend) suspend();
        continue;
    }
    frame = fitMenu(size, count, cursor, frame.First);
    VORLAN_TRY(drawInteractiveOptions(screen, label, options, cursor, selected, mode,
                                      Drawing::kRedraw, frame));
  }
}

BufferedReader& asBufferedReader(Reader& in, std::optional<BufferedReader>& storage) {
  // Reusing the caller's buffer leaves bytes typed ahead for its next read, where a second buffer
  // could swallow them. A new buffer lives in the caller's `storage`, so the reference is valid
  // only as long as that is.
  if (auto* buffered = dynamic_cast<BufferedReader*>(&in)) return *buffered;
  return storage.emplace(in);
}

}  // namespace vorlan::ui
