// The arrow-key menu: options drawn below a title and a key hint, a ">" at
// the cursor, redrawn in place. The key loop runs over any reader and
// writer; Terminal switches the console into raw mode around it. On a
// screen too small for the whole menu a window of the options is shown and
// lines are cut to the width, so that redrawing in place stays possible.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/io.h"
#include "os/console.h"

namespace vorlan::ui {

enum class SelectionKey { kNone, kUp, kDown, kToggle, kConfirm, kCancel, kSuspend };

// One option chosen with Enter, or any number ticked with the space bar.
enum class SelectionMode { kSingle, kMulti };
// The menu's first drawing, or one over the previous drawing.
enum class Drawing { kFirst, kRedraw };

// One key press. An escape that is not the start of an arrow key cancels;
// only a failure on the first byte is an error.
Result<SelectionKey> readSelectionKey(BufferedReader& reader);

// What one drawing shows: at most `Shown` options from `First` on, every
// line cut to `Columns` (0 keeps lines whole). By default, all of the menu.
struct MenuFrame {
  std::size_t First = 0;
  std::size_t Shown = std::numeric_limits<std::size_t>::max();
  std::size_t Columns = 0;
  friend bool operator==(const MenuFrame&, const MenuFrame&) = default;
};

// The frame for a screen of `size` (none: unknown, all of the menu). When
// the options do not leave room for the title, the hint and the line below
// them, as many are shown as do, scrolled from `first` as little as keeps
// `cursor` in view.
MenuFrame fitMenu(std::optional<os::TerminalSize> size, std::size_t count, std::size_t cursor,
                  std::size_t first = 0);

// The menu in `frame`; a redrawing first moves up over the previous one,
// which had the same number of lines. Leaves the cursor at the start of the
// line below the menu.
Status drawInteractiveOptions(Writer& out, const std::string& label,
                              const std::vector<std::string>& options, std::size_t cursor,
                              const std::vector<bool>& selected, SelectionMode mode,
                              Drawing drawing, const MenuFrame& frame = {});

// The size of the screen the menu is drawn on, asked at the start and after
// each resume; none, or no function, draws all of the menu.
using MeasureScreen = std::function<std::optional<os::TerminalSize>()>;

// What a key reader returns when the program was stopped and continued
// under the menu: the screen has changed meanwhile, so the menu is drawn
// afresh below whatever is there now, and the key is read again.
Error resumedError();
bool isResumed(const Error& error);

// Stops the program for Ctrl-Z; returns once it is continued.
using SuspendProgram = std::function<void()>;

// The key loop. In single mode the result is the one chosen index; in multi
// mode, the ticked indexes in ascending order, possibly none. Without
// `suspend`, Ctrl-Z is ignored.
Result<std::vector<std::size_t>> runInteractiveOptions(
    Reader& in, Writer* out, const std::string& label, const std::vector<std::string>& options,
    SelectionMode mode, const MeasureScreen& measure = {}, const SuspendProgram& suspend = {});

// `in` itself when it already buffers, otherwise a new buffer over it that
// `storage` keeps.
BufferedReader& asBufferedReader(Reader& in, std::optional<BufferedReader>& storage);

}  // namespace vorlan::ui
