#include "codex/toml_quote.h"

#include <fmt/format.h>

#include "base/text.h"

namespace vorlan::codex {

std::string tomlQuote(std::string_view value) {
  const std::string valid = text::ToValidUTF8(value);
  std::string out = "\"";
  for (std::size_t i = 0; i < valid.size();) {
    const text::DecodedRune decoded = text::DecodeRune(std::string_view(valid).substr(i));
    switch (decoded.Rune) {
      case U'\b': out.append("\\b"); break;
      case U'\t': out.append("\\t"); break;
      case U'\n': out.append("\\n"); break;
      case U'\f': out.append("\\f"); break;
      case U'\r': out.append("\\r"); break;
      case U'"': out.append("\\\""); break;
      case U'\\': out.append("\\\\"); break;
      default:
        if (text::IsControl(decoded.Rune)) {
          out.append(fmt::format("\\u{:04X}", static_cast<std::uint32_t>(decoded.Rune)));
        } else {
          out.append(valid, i, decoded.Size);
        }
    }
    i += decoded.Size;
  }
  out.push_back('"');
  return out;
}

}  // namespace vorlan::codex
