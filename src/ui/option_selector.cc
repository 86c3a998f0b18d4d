#include "ui/option_selector.h"

#include <string_view>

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

Status writeLine(Writer& out, std::string_view text) {
  std::string line(kEraseLine);
  line.append(text).push_back('\n');
  return out.Write(line);
}

}  // namespace

Result<SelectionKey> readSelectionKey(BufferedReader& reader) {
  VORLAN_TRY_ASSIGN(const char byte, reader.ReadByte());
  switch (byte) {
    case '\r':
    case '\n': return SelectionKey::kConfirm;
    case 3: return SelectionKey::kCancel;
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
                              Drawing drawing) {
  const bool multi = mode == SelectionMode::kMulti;
  if (drawing == Drawing::kRedraw) {
    VORLAN_TRY(out.Write("\x1b[" + std::to_string(options.size() + 2) + "A"));
  }
  VORLAN_TRY(writeLine(out, label));
  VORLAN_TRY(writeLine(out, multi ? kMultiHint : kSingleHint));
  for (std::size_t i = 0; i < options.size(); ++i) {
    std::string line = i == cursor ? ">" : " ";
    if (multi) line += i < selected.size() && selected[i] ? " [x]" : " [ ]";
    line.append(" ").append(options[i]);
    VORLAN_TRY(writeLine(out, line));
  }
  return Ok();
}

Result<std::vector<std::size_t>> runInteractiveOptions(Reader& in, Writer* out,
                                                       const std::string& label,
                                                       const std::vector<std::string>& options,
                                                       SelectionMode mode) {
  if (options.empty()) return Error("no options available");
  Writer& screen = OrDiscard(out);
  std::optional<BufferedReader> storage;
  BufferedReader& reader = bufferedReader(in, storage);
  const std::size_t count = options.size();
  std::size_t cursor = 0;
  std::vector<bool> selected(count, false);
  VORLAN_TRY(
      drawInteractiveOptions(screen, label, options, cursor, selected, mode, Drawing::kFirst));
  while (true) {
    VORLAN_TRY_ASSIGN(const SelectionKey key, readSelectionKey(reader));
    switch (key) {
      case SelectionKey::kNone: continue;
      case SelectionKey::kUp: cursor = (cursor + count - 1) % count; break;
      case SelectionKey::kDown: cursor = (cursor + 1) % count; break;
      case SelectionKey::kToggle:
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
    }
    VORLAN_TRY(
        drawInteractiveOptions(screen, label, options, cursor, selected, mode, Drawing::kRedraw));
  }
}

BufferedReader& bufferedReader(Reader& in, std::optional<BufferedReader>& storage) {
  if (auto* buffered = dynamic_cast<BufferedReader*>(&in)) return *buffered;
  return storage.emplace(in);
}

}  // namespace vorlan::ui
