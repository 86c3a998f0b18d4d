/*
 * Measures text in terminal columns and cuts it to a given number of them. Both string functions
 * go through fitWidth, which decodes one character at a time and adds up runeWidth until the next
 * one would not fit; measuring is the same walk with the largest possible limit. Widths come from
 * two sorted range tables searched by bisection.
 */
#include "ui/display_width.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "base/text.h"

namespace vorlan::ui {
namespace {

struct Range {
  char32_t first;
  char32_t last;
};

// Combining marks and invisible format characters.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x2064},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// East Asian wide and fullwidth characters, and the common emoji blocks.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
    {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t N>
bool InRanges(const Range (&ranges)[N], char32_t rune) {
  // Finds the first range that starts beyond `rune`, so only the one before it can hold it: 0x0301
  // stops at 0x0483 and is checked against 0x0300 to 0x036F. The tables must stay sorted and free
  // of overlaps for this.
  const auto* after =
      std::upper_bound(std::begin(ranges), std::end(ranges), rune,
                       [](char32_t r, const Range& range) { return r < range.first; });
  return after != std::begin(ranges) && rune <= std::prev(after)->last;
}

// How much of `text` fits in `columns` columns without splitting a
// character, and the columns that takes.
struct Fit {
  std::size_t bytes = 0;
  std::size_t width = 0;
};

Fit fitWidth(std::string_view text, std::size_t columns) {
  Fit fit;
  while (fit.bytes < text.size()) {
    const text::DecodedRune decoded = text::DecodeRune(text.substr(fit.bytes));
    const std::size_t width = runeWidth(decoded.Rune);
    // `fit.width` never exceeds `columns`, so the subtraction cannot wrap. A character of no width
    // passes even when the columns are used up.
    if (width > columns - fit.width) break;
    fit.width += width;
    fit.bytes += decoded.Size;
  }
  return fit;
}

}  // namespace

std::size_t runeWidth(char32_t rune) {
  if (text::IsControl(rune) || InRanges(kZeroWidth, rune)) return 0;
  return InRanges(kWide, rune) ? 2 : 1;
}

std::size_t displayWidth(std::string_view text) {
  return fitWidth(text, std::numeric_limits<std::size_t>::max()).width;
}

std::string_view cutToWidth(std::string_view text, std::size_t columns) {
  return text.substr(0, fitWidth(text, columns).bytes);
}

}  // namespace vorlan::ui
