// The arrow-key menu: options drawn below a title and a key hint, a ">" at
// the cursor, redrawn in place. The key loop runs over any reader and
// writer; Terminal switches the console into raw mode around it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/io.h"

namespace vorlan::ui {

enum class SelectionKey { kNone, kUp, kDown, kToggle, kConfirm, kCancel };

// One option chosen with Enter, or any number ticked with the space bar.
enum class SelectionMode { kSingle, kMulti };
// The menu's first drawing, or one over the previous drawing.
enum class Drawing { kFirst, kRedraw };

// One key press. An escape that is not the start of an arrow key cancels;
// only a failure on the first byte is an error.
Result<SelectionKey> readSelectionKey(BufferedReader& reader);

// The whole menu; a redrawing first moves up over the previous one. Leaves
// the cursor at the start of the line below the menu.
Status drawInteractiveOptions(Writer& out, const std::string& label,
                              const std::vector<std::string>& options, std::size_t cursor,
                              const std::vector<bool>& selected, SelectionMode mode,
                              Drawing drawing);

// The key loop. In single mode the result is the one chosen index; in multi
// mode, the ticked indexes in ascending order, possibly none.
Result<std::vector<std::size_t>> runInteractiveOptions(Reader& in, Writer* out,
                                                       const std::string& label,
                                                       const std::vector<std::string>& options,
                                                       SelectionMode mode);

// `in` itself when it already buffers, otherwise a new buffer over it that
// `storage` keeps.
BufferedReader& bufferedReader(Reader& in, std::optional<BufferedReader>& storage);

}  // namespace vorlan::ui
