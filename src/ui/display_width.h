// How many terminal columns text takes, so that menu lines can be cut to
// the screen. East Asian wide characters take two columns, combining marks
// and control characters none, everything else one; terminals disagree at
// the edges of these sets, so the table keeps to the well-settled ranges.
#pragma once

#include <cstddef>
#include <string_view>

namespace vorlan::ui {

// Columns one character takes.
std::size_t runeWidth(char32_t rune);

std::size_t displayWidth(std::string_view text);

// The longest start of `text` that takes at most `columns` columns; no
// character is split.
std::string_view cutToWidth(std::string_view text, std::size_t columns);

}  // namespace vorlan::ui
