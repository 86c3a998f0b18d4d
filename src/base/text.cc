/*
 * Decodes, classifies, trims, escapes, folds and parses UTF-8 text held in plain byte strings.
 * Scans over characters advance by the size DecodeRune reports, which is at least one byte, so
 * they end even on malformed input. An invalid byte comes back as U+FFFD with size 1, whereas a
 * real U+FFFD takes three bytes; IsInvalid uses that to let validation, repair and escaping tell
 * them apart. Quote and EscapeControls share one escaping loop and differ in the callback that
 * picks what to escape. Trimming and splitting return views into the caller's bytes, which must
 * outlive the result.
 */
#include "base/text.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace vorlan::text {
namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

// Continuation bytes have the form 10xxxxxx, so the top two bits alone decide.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Writes from the highest digit down, zero-padded to `digits`; bits above them are dropped. With 4
// digits, 0x9B starts at shift 12 and gives 009b.
void AppendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out.push_back(kLowerHex[(value >> shift) & 0xF]);
  }
}

// Format characters, separators and private use: the non-printable runes
// beyond the control characters that text is likely to meet. Unassigned
// code points are not known here and count as printable.
bool IsFormatOrPrivate(char32_t r) {
  if (r == 0x00AD || r == 0x061C || r == 0x06DD || r == 0x070F || r == 0x180E || r == 0xFEFF ||
      r == 0x110BD || r == 0xE0001) {
    return true;
  }
  struct Range {
    char32_t low, high;
  };
  // Both ends belong to their range; the last one takes in the whole of planes 15 and 16.
  static constexpr Range kRanges[] = {
      {0x0600, 0x0605},    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},
      {0x2066, 0x206F},    {0xD800, 0xDFFF},   {0xE000, 0xF8FF},   {0xFFF9, 0xFFFB},
      {0xFFFE, 0xFFFF},    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0020, 0xE007F},
      {0xF0000, 0x10FFFF},
  };
  for (const Range& range : kRanges) {
    if (r >= range.low && r <= range.high) return true;
  }
  return false;
}

}  // namespace

// The lead byte fixes the length, its own payload bits and the smallest value that length may
// encode; each continuation byte then adds six bits. E4 B8 AD goes from 4 to 0x138 to 0x4E2D.
DecodedRune DecodeRune(std::string_view input) {
  const auto b0 = static_cast<unsigned char>(input[0]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t size = 0;
  char32_t rune = 0;
  char32_t minimum = 0;
  // C0 and C1 could only start overlong forms, and F5 and above only values beyond U+10FFFF, so
  // none of them is taken as a lead byte. A stray continuation byte ends up in the last branch
  // with them.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    size = 2;
    rune = b0 & 0x1F;
    minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    size = 3;
    rune = b0 & 0x0F;
    minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4;
    rune = b0 & 0x07;
    minimum = 0x10000;
  } else {
    return {kReplacementChar, 1};
  }
  // This check must come before the loop, which reads `size` bytes without looking at the end of
  // the input.
  if (input.size() < size) return {kReplacementChar, 1};
  for (std::size_t i = 1; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(input[i]);
    if (!IsContinuation(byte)) return {kReplacementChar, 1};
    rune = (rune << 6) | (byte & 0x3F);
  }
  // E0 80 80 decodes to 0, below the 0x800 minimum for three bytes, and is refused as overlong; ED
  // A0 80 gives the surrogate U+D800.
  if (rune < minimum || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) {
    return {kReplacementChar, 1};
  }
  return {rune, size};
}

void AppendRune(std::string& out, char32_t rune) {
  // Surrogates and values beyond U+10FFFF have no UTF-8 form; replacing them first keeps the
  // appended bytes valid.
  if (rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) rune = kReplacementChar;
  if (rune < 0x80) {
    out.push_back(static_cast<char>(rune));
  } else if (rune < 0x800) {
    // U+00E9 splits into 3 and 0x29, which gives C3 A9.
    out.push_back(static_cast<char>(0xC0 | (rune >> 6)));
    out.push_back(static_cast<char>(0x80 | (rune & 0x3F)));
  } else if (rune < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (rune >> 12)));
    out.push_back(static_cast<char>(0x80 | ((rune >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (rune & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (rune >> 18)));
    out.push_back(static_cast<char>(0x80 | ((rune >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((rune >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (rune & 0x3F)));
  }
}

namespace {
// A decoded rune that stands for an invalid byte, not for a real U+FFFD.
bool IsInvalid(std::string_view rest, const DecodedRune& decoded) {
  return decoded.Rune == kReplacementChar && decoded.Size == 1 &&
         static_cast<unsigned char>(rest[0]) >= 0x80;
}
}  // namespace

bool IsValidUTF8(std::string_view input) {
  for (std::size_t i = 0; i < input.size();) {
    const DecodedRune decoded = DecodeRune(input.substr(i));
    if (IsInvalid(input.substr(i), decoded)) return false;
    i += decoded.Size;
  }
  return true;
}

std::string ToValidUTF8(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  // Remembers whether the previous byte was invalid, so that FF FE yields one U+FFFD; the next
  // valid character ends the run.
  bool in_invalid_run = false;
  for (std::size_t i = 0; i < input.size();) {
    const DecodedRune decoded = DecodeRune(input.substr(i));
    if (IsInvalid(input.substr(i), decoded)) {
      if (!in_invalid_run) AppendRune(out, kReplacementChar);
      in_invalid_run = true;
    } else {
      out.append(input.substr(i, decoded.Size));
      in_invalid_run = false;
    }
    i += decoded.Size;
  }
  return out;
}

bool IsWhiteSpace(char32_t r) {
  switch (r) {
    case U' ':
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    // The spaces U+2000 to U+200A are tested as a range; U+200B, right after them, is not white
    // space.
    default: return r >= 0x2000 && r <= 0x200A;
  }
}

bool IsControl(char32_t r) { return r <= 0x1F || (r >= 0x7F && r <= 0x9F); }

bool IsBidiControl(char32_t r) {
  return (r >= 0x202A && r <= 0x202E) || (r >= 0x2066 && r <= 0x2069);
}

bool IsPrint(char32_t r) {
  // The ASCII space is let through first because the IsWhiteSpace test below would reject it, as
  // it does U+00A0.
  if (r == U' ') return true;
  return !IsControl(r) && !IsWhiteSpace(r) && !IsFormatOrPrivate(r);
}

bool ContainsWhiteSpace(std::string_view input) {
  for (std::size_t i = 0; i < input.size();) {
    const DecodedRune decoded = DecodeRune(input.substr(i));
    if (IsWhiteSpace(decoded.Rune)) return true;
    i += decoded.Size;
  }
  return false;
}

bool ContainsControl(std::string_view input) {
  for (std::size_t i = 0; i < input.size();) {
    // Bytes are decoded before the test, so C2 85 counts as U+0085.
    const DecodedRune decoded = DecodeRune(input.substr(i));
    if (IsControl(decoded.Rune)) return true;
    i += decoded.Size;
  }
  return false;
}

std::string_view TrimLeftSpace(std::string_view input) {
  std::size_t i = 0;
  while (i < input.size()) {
    const DecodedRune decoded = DecodeRune(input.substr(i));
    if (!IsWhiteSpace(decoded.Rune)) break;
    i += decoded.Size;
  }
  return input.substr(i);
}

std::string_view TrimRightSpace(std::string_view input) {
  // An ASCII byte is a rune of its own wherever it stands, so an ASCII end
  // is decided from the right; only what ends in other bytes is decoded.
  while (!input.empty() && static_cast<unsigned char>(input.back()) < 0x80) {
    // An ASCII character that is not white space settles the end without decoding anything before
    // it.
    if (!IsWhiteSpace(static_cast<unsigned char>(input.back()))) return input;
    input.remove_suffix(1);
  }
  // Malformed text does not show from its end where characters begin, so decoding runs forward
  // from the start. `end` follows the last character that is not white space and stays 0 if there
  // is none.
  std::size_t end = 0;
  for (std::size_t i = 0; i < input.size();) {
    const DecodedRune decoded = DecodeRune(input.substr(i));
    i += decoded.Size;
    if (!IsWhiteSpace(decoded.Rune)) end = i;
  }
  return input.substr(0, end);
}

std::string_view TrimSpace(std::string_view input) { return TrimRightSpace(TrimLeftSpace(input)); }

std::string_view TrimRightChar(std::string_view input, char c) {
  while (!input.empty() && input.back() == c) input.remove_suffix(1);
  return input;
}

namespace {

// The escape of a character that is not shown as it is: the C escape
// letters where there is one, \xNN below the space and for DEL, \uNNNN
// up to U+FFFF and \UNNNNNNNN above.
void AppendEscape(std::string& out, char32_t r) {
  switch (r) {
    case U'\a': out.append("\\a"); return;
    case U'\b': out.append("\\b"); return;
    case U'\f': out.append("\\f"); return;
    case U'\n': out.append("\\n"); return;
    case U'\r': out.append("\\r"); return;
    case U'\t': out.append("\\t"); return;
    case U'\v': out.append("\\v"); return;
    default: break;
  }
  if (r < U' ' || r == 0x7F) {
    out.append("\\x");
    AppendHex(out, r, 2);
  } else if (r < 0x10000) {
    out.append("\\u");
    AppendHex(out, r, 4);
  } else {
    out.append("\\U");
    AppendHex(out, r, 8);
  }
}

// Appends the escape of each invalid byte of `input` to `out`, and has
// `character` append each character.
template <class Character>
void AppendEscaped(std::string& out, std::string_view input, const Character& character) {
  for (std::size_t i = 0; i < input.size();) {
    const std::string_view rest = input.substr(i);
    const DecodedRune decoded = DecodeRune(rest);
    // `rest` was taken before this advance, so it still starts at the character just decoded.
    i += decoded.Size;
    if (IsInvalid(rest, decoded)) {
      out.append("\\x");
      AppendHex(out, static_cast<unsigned char>(rest[0]), 2);
    } else {
      character(decoded.Rune, rest.substr(0, decoded.Size));
    }
  }
}

}  // namespace

std::string Quote(std::string_view input) {
  std::string out;
  out.reserve(input.size() + 2);
  out.push_back('"');
  AppendEscaped(out, input, [&](char32_t r, std::string_view bytes) {
    // Both characters are printable, so they must be caught before the IsPrint test; unescaped,
    // they would end the literal early or start a false escape.
    if (r == U'"' || r == U'\\') {
      out.push_back('\\');
      out.append(bytes);
    } else if (IsPrint(r)) {
      out.append(bytes);
    } else {
      AppendEscape(out, r);
    }
  });
  out.push_back('"');
  return out;
}

std::string EscapeControls(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  // Backslashes are not doubled, so the result is for display: an escape written out in the input
  // looks the same as one made here.
  AppendEscaped(out, input, [&](char32_t r, std::string_view bytes) {
    if (IsControl(r) || IsBidiControl(r)) {
      AppendEscape(out, r);
    } else {
      out.append(bytes);
    }
  });
  return out;
}

std::string NormalizeNewlines(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t pair = input.find("\r\n"); pair != std::string_view::npos;
       pair = input.find("\r\n")) {
    out.append(input.substr(0, pair));
    // Drops the carriage return but leaves the line feed at the front, to be copied with the next
    // piece. The search never goes back over copied text, so "\r\r\n" becomes "\r\n" and not "\n".
    input.remove_prefix(pair + 1);
  }
  out.append(input);
  return out;
}

std::vector<std::string_view> SplitLines(std::string_view input) {
  std::vector<std::string_view> lines;
  // There is one more line than there are line feeds, so the vector never has to grow.
  lines.reserve(static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n')) + 1);
  for (std::size_t newline = input.find('\n'); newline != std::string_view::npos;
       newline = input.find('\n')) {
    lines.push_back(input.substr(0, newline));
    input.remove_prefix(newline + 1);
  }
  // What follows the last line feed is a line even when empty, so empty input gives one empty
  // line.
  lines.push_back(input);
  return lines;
}

namespace {
template <class Parts>
std::string JoinParts(const Parts& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The separator goes before every part but the first, so empty parts keep theirs: "a", "" and
    // "b" joined by ", " give "a, , b".
    if (i > 0) out.append(separator);
    out.append(parts[i]);
  }
  return out;
}
}  // namespace

std::string Join(const std::vector<std::string_view>& parts, std::string_view separator) {
  return JoinParts(parts, separator);
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  return JoinParts(parts, separator);
}

namespace {

// The few non-ASCII runes whose lower case or case fold is an ASCII letter;
// every other rune can never equal an ASCII word either way.
char32_t ToLowerRune(char32_t rune) {
  if (rune >= 'A' && rune <= 'Z') return rune - 'A' + 'a';
  if (rune == 0x212A) return 'k';  // Kelvin sign
  if (rune == 0x0130) return 'i';  // capital I with dot above
  return rune;
}

// Simple case folding: the dotted capital I has no simple fold, the long s
// folds onto "s" although it is already lower case.
char32_t FoldRune(char32_t rune) {
  if (rune == 0x017F) return 's';
  if (rune == 0x0130) return rune;
  return ToLowerRune(rune);
}

}  // namespace

std::string ToLowerASCII(std::string_view input) {
  std::string out(input);
  for (char& c : out) {
    // Bytes of 0x80 and above fall outside 'A' to 'Z' whether char is signed or not, so multi-byte
    // characters pass through intact.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ToLowerForMatch(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size();) {
    const DecodedRune decoded = DecodeRune(input.substr(i));
    const char32_t lower = ToLowerRune(decoded.Rune);
    if (lower == decoded.Rune) {
      out.append(input.substr(i, decoded.Size));  // invalid bytes stay as they were
    } else {
      // The result can be shorter than the input: the Kelvin sign takes three bytes and becomes
      // the single byte "k".
      AppendRune(out, lower);
    }
    i += decoded.Size;
  }
  return out;
}

bool EqualFold(std::string_view a, std::string_view b) {
  // Each text needs its own position, because matching characters may differ in length: the long s
  // takes two bytes, "s" one.
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const DecodedRune left = DecodeRune(a.substr(i));
    const DecodedRune right = DecodeRune(b.substr(j));
    if (FoldRune(left.Rune) != FoldRune(right.Rune)) return false;
    i += left.Size;
    j += right.Size;
  }
  // Both texts must be used up, or "ids" would match "id".
  return i == a.size() && j == b.size();
}

// Reads the digits as an unsigned magnitude after taking off the sign, because the smallest value
// has a magnitude one above the largest long long. `value` is left untouched on failure.
bool ParseInt64(std::string_view input, long long& value) {
  if (input.empty()) return false;
  bool negative = false;
  if (input[0] == '+' || input[0] == '-') {
    negative = input[0] == '-';
    input.remove_prefix(1);
  }
  if (input.empty()) return false;
  unsigned long long magnitude = 0;
  const auto [end, error] = std::from_chars(input.data(), input.data() + input.size(), magnitude);
  // from_chars stops at the first character that is no digit, so "12a" is refused because `end`
  // falls short. A second sign, as in "+-1", fails as well, since an unsigned number accepts none.
  if (error != std::errc() || end != input.data() + input.size()) return false;
  const auto limit = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
  if (negative) {
    if (magnitude > limit + 1) return false;
    // A magnitude of limit + 1 does not fit a long long, so it cannot be converted and then
    // negated like the others.
    value = magnitude == limit + 1 ? std::numeric_limits<long long>::min()
                                   : -static_cast<long long>(magnitude);
  } else {
    if (magnitude > limit) return false;
    value = static_cast<long long>(magnitude);
  }
  return true;
}

}  // namespace vorlan::text
