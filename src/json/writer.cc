/*
 * Turns a value tree into JSON text by walking it depth first and adding each piece to one output
 * string. Both entry points run the same TextWriter, whose steps report whether the string is
 * still within a byte limit. The first false unwinds the whole recursion, and the text built so
 * far is dropped rather than handed out.
 */
#include "json/writer.h"

#include <limits>
#include <string_view>

#include "base/text.h"

namespace vorlan::json {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

class TextWriter {
 public:
  TextWriter(Layout layout, std::size_t limit)
      : indented_(layout == Layout::kIndented), limit_(limit) {}

  // False once the text has passed the limit; nothing more is written then.
  bool Value(const json::Value& value, std::size_t depth) {
    // Each accessor is asked only under its own type, which makes the dereferences valid: AsString
    // and AsNumberText give null for another type.
    switch (value.type()) {
      case Type::kNull: return Append("null");
      case Type::kBoolean: return Append(*value.AsBoolean() ? "true" : "false");
      case Type::kNumber: return Append(*value.AsNumberText());
      case Type::kString: return String(*value.AsString());
      case Type::kArray: {
        const auto elements = value.Elements();
        // Returning before Separate and Close keeps an empty array on one line in the indented
        // layout too.
        if (elements.empty()) return Append("[]");
        if (!Append("[")) return false;
        for (std::size_t i = 0; i < elements.size(); ++i) {
          if (!Separate(i, depth + 1) || !Value(elements[i], depth + 1)) return false;
        }
        return Close(depth, "]");
      }
      case Type::kObject: {
        const auto members = value.Members();
        if (members.empty()) return Append("{}");
        if (!Append("{")) return false;
        for (std::size_t i = 0; i < members.size(); ++i) {
          if (!Separate(i, depth + 1) || !String(members[i].Name) ||
              !Append(indented_ ? ": " : ":") || !Value(members[i].Value, depth + 1)) {
            return false;
          }
        }
        return Close(depth, "}");
      }
    }
    // Reached only if type() holds none of the six enumerators, as every case returns.
    return Append("null");
  }

  // Moves the text out, so it is called once, after Value has returned true.
  std::string Take() { return std::move(out_); }

 private:
  // Compares after appending, so a text of exactly limit_ bytes passes; on false the caller must
  // stop.
  bool Append(std::string_view text) {
    out_.append(text);
    return out_.size() <= limit_;
  }

  // Takes the depth of the child, not of its container: indented, index 1 at depth 1 gives a
  // comma, a line feed and two blanks.
  bool Separate(std::size_t index, std::size_t depth) {
    if (index > 0 && !Append(",")) return false;
    return !indented_ || NewLine(depth);
  }

  // Takes the container's own depth, so the bracket lines up with the line that opened it.
  bool Close(std::size_t depth, std::string_view bracket) {
    if (indented_ && !NewLine(depth)) return false;
    return Append(bracket);
  }

  bool NewLine(std::size_t depth) {
    out_.push_back('\n');
    out_.append(2 * depth, ' ');
    return out_.size() <= limit_;
  }

  // Go's escapes: what JSON requires, what HTML and JavaScript would read
  // as markup or a line end, and U+FFFD for each invalid byte on its own;
  // besides, the bidirectional controls, which would reorder the text on
  // a terminal (the escape means the same).
  bool String(std::string_view input) {
    out_.push_back('"');
    for (std::size_t i = 0; i < input.size();) {
      const text::DecodedRune decoded = text::DecodeRune(input.substr(i));
      const std::string_view bytes = input.substr(i, decoded.size);
      i += decoded.size;
      switch (decoded.rune) {
        // The continue goes on with the for loop, so a character with a short escape skips the
        // tests below.
        case U'"': out_.append("\\\""); continue;
        case U'\\': out_.append("\\\\"); continue;
        case U'\b': out_.append("\\b"); continue;
        case U'\f': out_.append("\\f"); continue;
        case U'\n': out_.append("\\n"); continue;
        case U'\r': out_.append("\\r"); continue;
        case U'\t': out_.append("\\t"); continue;
        default: break;
      }
      if (decoded.rune < 0x20 || decoded.rune == U'<' || decoded.rune == U'>' ||
          decoded.rune == U'&' || decoded.rune == 0x2028 || decoded.rune == 0x2029 ||
          text::IsBidiControl(decoded.rune)) {
        out_.append("\\u");
        // Four digits, highest first: U+2028 shifted by 12, 8, 4 and 0 gives 2, 0, 2, 8, and "<"
        // (0x3C) gives 003c.
        for (int shift = 12; shift >= 0; shift -= 4)
          out_.push_back(kHexDigits[(decoded.rune >> shift) & 15]);
      } else if (decoded.rune == text::kReplacementChar && decoded.size == 1) {
        // Size 1 marks an invalid byte; a U+FFFD really present in the input takes three bytes and
        // is copied below.
        text::AppendRune(out_, text::kReplacementChar);
      } else {
        out_.append(bytes);
      }
    }
    out_.push_back('"');
    return out_.size() <= limit_;
  }

  const bool indented_;
  const std::size_t limit_;
  std::string out_;
};

}  // namespace

std::string Write(const Value& value, Layout layout) {
  // The dereference holds because no string is longer than the largest size_t, so the limit cannot
  // be passed.
  return *WriteAtMost(value, layout, std::numeric_limits<std::size_t>::max());
}

std::optional<std::string> WriteAtMost(const Value& value, Layout layout, std::size_t limit) {
  TextWriter writer(layout, limit);
  if (!writer.Value(value, 0)) return std::nullopt;
  return writer.Take();
}

}  // namespace vorlan::json
