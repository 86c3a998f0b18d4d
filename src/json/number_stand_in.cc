#include "json/number_stand_in_internal.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

namespace vorlan::json {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNumberChar(char c) {
  return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Converts as the parser does, with the decimal point of the C locale
// swapped for the current one's.
bool BeyondDouble(std::string_view number) {
  // Without an exponent, only an integer part of 309 digits reaches the
  // largest double; most numbers need no conversion to tell.
  if (number.find_first_of("eE") == std::string_view::npos && number.size() < 309) return false;
  std::string copy(number);
  const std::lconv* locale = std::localeconv();
  const char point = locale->decimal_point != nullptr ? *locale->decimal_point : '.';
  std::replace(copy.begin(), copy.end(), '.', point);
  return !std::isfinite(std::strtod(copy.c_str(), nullptr));
}

// The first digit, an exponent mark and zeros: finite and as long as the
// number, so that the parser counts lines and columns as in the text. It
// ends in exponent digits, which only a digit could continue, as nothing
// continued the number it stands for. The parser's words quote a refused
// literal from the last number on, so a syntax error right after such a
// number shows the stand-in; one at its first character shows that
// character as written.
void PutStandIn(std::span<char> number) {
  const std::size_t at = number[0] == '-' ? 1 : 0;
  number[at + 1] = 'e';
  std::fill(number.begin() + static_cast<std::ptrdiff_t>(at + 2), number.end(), '0');
}

}  // namespace

std::optional<std::size_t> NumberLength(std::string_view text) {
  std::size_t at = 0;
  const auto digits = [&] {
    const std::size_t start = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    return at > start;
  };
  if (at < text.size() && text[at] == '-') ++at;
  if (at < text.size() && text[at] == '0') {
    ++at;
  } else if (!digits()) {
    return std::nullopt;
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (!digits()) return std::nullopt;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (!digits()) return std::nullopt;
  }
  return at;
}

std::size_t NumberStandIns::Scan(std::string_view text, Chunk which, const Found& found) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (in_string_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        in_string_ = false;
      }
      ++i;
      continue;
    }
    if (c == '"') in_string_ = true;
    if (c != '-' && !isDigit(c)) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && IsNumberChar(text[end])) ++end;
    if (end == text.size() && which == Chunk::kMore) return i;
    // A run may hold several numbers ("0" before "1"); the parser stops at
    // the first character that is not one.
    while (i < end && (text[i] == '-' || isDigit(text[i]))) {
      const std::optional<std::size_t> length = NumberLength(text.substr(i, end - i));
      if (!length) break;
      if (BeyondDouble(text.substr(i, *length))) found(i, *length);
      i += *length;
    }
    i = end;
  }
  return i;
}

std::span<char> NumberStandIns::Replace(std::span<char> chunk, Chunk which) {
  std::vector<std::pair<std::size_t, std::size_t>> places;  // begin and size
  const Found collect = [&](std::size_t begin, std::size_t size) {
    places.emplace_back(begin, size);
  };
  std::size_t scanned = 0;
  if (carry_.empty()) {
    scanned = Scan(std::string_view(chunk.data(), chunk.size()), which, collect);
    if (places.empty() && scanned == chunk.size()) return chunk;
    output_.assign(chunk.data(), chunk.size());
  } else {
    output_ = std::move(carry_);
    output_.append(chunk.data(), chunk.size());
    scanned = Scan(output_, which, collect);
  }
  for (const auto& [begin, size] : places) PutStandIn(std::span(output_).subspan(begin, size));
  carry_.assign(output_, scanned);
  output_.resize(scanned);
  return std::span(output_);
}

bool NumberStandIns::Needed(std::string_view text) {
  NumberStandIns scanner;
  bool needed = false;
  std::ignore = scanner.Scan(text, Chunk::kLast, [&](std::size_t, std::size_t) { needed = true; });
  return needed;
}

void NumberStandIns::ReplaceAll(std::string& text) {
  NumberStandIns scanner;
  std::ignore = scanner.Scan(text, Chunk::kLast, [&](std::size_t begin, std::size_t size) {
    PutStandIn(std::span(text).subspan(begin, size));
  });
}

}  // namespace vorlan::json
