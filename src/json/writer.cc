#include "json/writer.h"

#include <charconv>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/text.h"

namespace vorlan::json {
namespace {

// Member order is the value's own: sorted where it was built as a map.
using Json = nlohmann::ordered_json;

// Each invalid byte on its own becomes U+FFFD, as Go's encoder counts them.
std::string ValidUTF8(std::string_view input) {
  if (text::IsValidUTF8(input)) return std::string(input);
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size();) {
    const text::DecodedRune decoded = text::DecodeRune(input.substr(i));
    if (decoded.rune == text::kReplacementChar && decoded.size == 1) {
      text::AppendRune(out, text::kReplacementChar);
    } else {
      out.append(input.substr(i, decoded.size));
    }
    i += decoded.size;
  }
  return out;
}

// A number as the parser would read its text: an integer in 64 bits as
// such, anything else as a double.
Json Number(const std::string& literal) {
  const char* const first = literal.data();
  const char* const last = first + literal.size();
  if (literal.find_first_of(".eE") == std::string::npos) {
    std::int64_t signed_value = 0;
    if (const auto [end, error] = std::from_chars(first, last, signed_value);
        error == std::errc() && end == last) {
      return signed_value;
    }
    std::uint64_t unsigned_value = 0;
    if (const auto [end, error] = std::from_chars(first, last, unsigned_value);
        error == std::errc() && end == last) {
      return unsigned_value;
    }
  }
  // The parser's own reading of a double, not from_chars: libc++ has no
  // floating-point from_chars before version 20.
  try {
    return Json::parse(first, last);
  } catch (const Json::exception&) {
    return 0.0;  // beyond a double's range, as from_chars left it
  }
}

Json ToJson(const Value& value) {
  switch (value.type()) {
    case Type::kNull: return nullptr;
    case Type::kBoolean: return *value.AsBoolean();
    case Type::kNumber: return Number(*value.AsNumberText());
    case Type::kString: return ValidUTF8(*value.AsString());
    case Type::kArray: {
      Json array = Json::array();
      for (const Value& element : value.Elements()) array.push_back(ToJson(element));
      return array;
    }
    case Type::kObject: {
      Json object = Json::object();
      // Past the map's own insert, which would fold a repeated name into
      // the first: the writer writes what the value holds.
      auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
      for (const Member& member : value.Members()) {
        members.emplace_back(ValidUTF8(member.Name), ToJson(member.Value));
      }
      return object;
    }
  }
  return nullptr;
}

// Go's encoder also escapes what HTML and JavaScript would read as markup
// or line ends. Outside strings the written text holds none of these.
std::string EscapeLikeGo(std::string_view written) {
  std::string out;
  out.reserve(written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    const char c = written[i];
    if (c == '<') {
      out.append("\\u003c");
    } else if (c == '>') {
      out.append("\\u003e");
    } else if (c == '&') {
      out.append("\\u0026");
    } else if (c == '\xE2' && written.substr(i + 1, 2) == "\x80\xA8") {
      out.append("\\u2028");
      i += 2;
    } else if (c == '\xE2' && written.substr(i + 1, 2) == "\x80\xA9") {
      out.append("\\u2029");
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string Write(const Value& value, Layout layout) {
  const int indent = layout == Layout::kIndented ? 2 : -1;
  return EscapeLikeGo(
      ToJson(value).dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace vorlan::json
