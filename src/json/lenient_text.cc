#include "json/lenient_text_internal.h"

#include <algorithm>

#include "base/text.h"

namespace vorlan::json {
namespace {

constexpr std::string_view kEscapedReplacement = "\\ufffd";

bool NeedsRepair(std::string_view text) {
  for (const char c : text) {
    if (c == '\\' || static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

std::optional<char32_t> Hex4(std::string_view text) {
  if (text.size() < 4) return std::nullopt;
  char32_t value = 0;
  for (const char c : text.substr(0, 4)) {
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<char32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<char32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<char32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
}

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Bytes a UTF-8 sequence starting with `lead` claims.
std::size_t SequenceLength(unsigned char lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Appends the repair of `input` to `out` and returns how many bytes of it
// were used; the rest is a sequence cut off by the end of a chunk that is
// not the last. Each invalid byte's U+FFFD is noted in `widened` if given.
std::size_t RepairInto(std::string_view input, Chunk which, std::string& out,
                       std::vector<std::size_t>* widened) {
  std::size_t i = 0;
  // How many bytes from i a decision needs; short of them, wait for more.
  const auto missing = [&](std::size_t needed) {
    return which == Chunk::kMore && input.size() - i < needed;
  };
  while (i < input.size()) {
    const auto byte = static_cast<unsigned char>(input[i]);
    if (byte == '\\') {
      if (missing(2)) break;
      // An escape cut off by the end of the text is passed on as it is,
      // for the parser to refuse.
      if (input.size() - i < 2 || input[i + 1] != 'u') {
        // Two bytes at once, so that an escaped backslash is never read
        // as the start of another escape.
        const std::size_t length = std::min<std::size_t>(2, input.size() - i);
        out.append(input.substr(i, length));
        i += length;
        continue;
      }
      if (missing(6)) break;
      const std::optional<char32_t> unit = Hex4(input.substr(i + 2));
      if (unit && IsHighSurrogate(*unit)) {
        if (missing(12)) break;
        const std::string_view next = input.substr(i + 6);
        const std::optional<char32_t> low =
            next.size() >= 6 && next.starts_with("\\u") ? Hex4(next.substr(2)) : std::nullopt;
        if (low && IsLowSurrogate(*low)) {
          out.append(input.substr(i, 12));
          i += 12;
          continue;
        }
      }
      if (unit && (IsHighSurrogate(*unit) || IsLowSurrogate(*unit))) {
        out.append(kEscapedReplacement);
      } else {
        out.append(input.substr(i, 6));
      }
      i = std::min(i + 6, input.size());
      continue;
    }
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte));
      ++i;
      continue;
    }
    if (missing(SequenceLength(byte))) break;
    const text::DecodedRune decoded = text::DecodeRune(input.substr(i));
    if (decoded.Rune == text::kReplacementChar && decoded.Size == 1) {
      if (widened != nullptr) widened->push_back(out.size());
      text::AppendRune(out, text::kReplacementChar);
    } else {
      out.append(input.substr(i, decoded.Size));
    }
    i += decoded.Size;
  }
  return i;
}

}  // namespace

std::span<char> LenientText::Repair(std::span<char> chunk, Chunk which) {
  if (carry_.empty() && !NeedsRepair(std::string_view(chunk.data(), chunk.size()))) {
    return numbers_.Replace(chunk, which);
  }
  input_ = std::move(carry_);
  carry_.clear();
  input_.append(chunk.data(), chunk.size());
  output_.clear();
  const std::size_t used = RepairInto(input_, which, output_, nullptr);
  carry_.assign(std::string_view(input_).substr(used));
  return numbers_.Replace(std::span(output_.data(), output_.size()), which);
}

std::size_t RepairedText::OriginalOffset(std::size_t repaired) const {
  // Each U+FFFD before the offset stands for one byte instead of three;
  // an offset inside one is the offset of its byte.
  const auto after = std::upper_bound(Widened.begin(), Widened.end(), repaired);
  const auto before = static_cast<std::size_t>(after - Widened.begin());
  if (before > 0 && repaired < Widened[before - 1] + 3) {
    return Widened[before - 1] - 2 * (before - 1);
  }
  return repaired - 2 * before;
}

std::optional<RepairedText> RepairWhole(std::string_view text) {
  const bool strings = NeedsRepair(text);
  if (!strings && !NumberStandIns::Needed(text)) return std::nullopt;
  RepairedText repaired;
  if (strings) {
    repaired.Text.reserve(text.size());
    RepairInto(text, Chunk::kLast, repaired.Text, &repaired.Widened);
  } else {
    repaired.Text = text;
  }
  NumberStandIns::ReplaceAll(repaired.Text);
  return repaired;
}

}  // namespace vorlan::json
